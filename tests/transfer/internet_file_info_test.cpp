#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/property_store.h"
#include "tests/support/child_process.h"
#include "tests/support/internet_backend.h"
#include "tests/support/loopback_responder.h"
#include "tests/transfer/internet_file_fixture.h"

namespace rariduze::testing {
namespace {

class InternetFileInformationTest : public InternetFileTest {
 protected:
  InternetFileInformationTest() { file_.SetUrl(responder_.Url("/dir/versionZT.dat")); }

  void Ask(const std::string& status_and_headers) {
    responder_.Enqueue(Reply().Send(status_and_headers + "\r\n"));
    file_.RequestInformation();
  }

  LoopbackResponder responder_;
};

struct InfoCase {
  std::string answer;  // status line and header lines, each ended by CR LF
  bool exists;
  std::string modified;
  std::int32_t size;
};

TEST_F(InternetFileInformationTest, ResultsFollowTheHeadersOfTheAnswer) {
  const std::string kNa = "Not Available";
  const std::vector<InfoCase> cases = {
      {"HTTP/1.1 200 OK\r\nLast-Modified: Mon, 07 Oct 2024 08:00:00 GMT\r\n"
       "Content-Length: 5000\r\n",
       true, "Mon, 07 Oct 2024 08:00:00 GMT", 5000},
      // Header names in any case, the value as received.
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 77\r\nlast-MODIFIED: Tue, 01 Oct 2024\r\n", true,
       "Tue, 01 Oct 2024", 77},
      {"HTTP/1.1 200 OK\r\n", true, kNa, -1},
      // Exactly one blank after the colon, or the header is not found; the platform's API
      // rebuilds every header line as "Name: value", and then it is.
      InternetBackend().header_lines_as_sent
          ? InfoCase{"HTTP/1.1 200 OK\r\nContent-Length:5000\r\nLast-Modified:x\r\n", true, kNa, -1}
          : InfoCase{"HTTP/1.1 200 OK\r\nContent-Length:5000\r\nLast-Modified:x\r\n", true, "x",
                     5000},
      {"HTTP/1.1 404 File Not Found\r\nContent-Length: 12\r\n", false, kNa, 12},
      // Missing files with today's reason texts and other versions.
      {"HTTP/1.1 404 Not Found\r\n", false, kNa, -1},
      {"HTTP/1.0 404 Missing\r\n", false, kNa, -1},
      {"HTTP/1.1 410 Gone\r\n", false, kNa, -1},
      // A server that refuses HEAD still has the file.
      {"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n", true, kNa, 0},
      // Lengths the size cannot hold are no length.
      {"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n", true, kNa, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n", true, kNa, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n", true, kNa, 2147483647},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.answer);
    Ask(c.answer);
    EXPECT_EQ(file_.FileExists(), c.exists);
    EXPECT_EQ(file_.LastModified(), c.modified);
    EXPECT_EQ(file_.FileSize(), c.size);
  }
  EXPECT_EQ(internet_.open_other_handles(), 0u);
}

TEST_F(InternetFileInformationTest, AnswersLongerThanTheBufferAreJudgedByTheStatusAlone) {
  std::string padding;
  for (int i = 0; i < 30; ++i)
    padding += "X-Pad-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
  Ask("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n" + padding);
  EXPECT_TRUE(file_.FileExists());
  EXPECT_EQ(file_.LastModified(), "Not Available");
  EXPECT_EQ(file_.FileSize(), -1);
  Ask("HTTP/1.1 302 Found\r\n" + padding);
  EXPECT_FALSE(file_.FileExists());
}

TEST_F(InternetFileInformationTest, ALengthThatIsNoNumberStillCountsAsHeadersRead) {
  Ask("HTTP/1.1 200 OK\r\nContent-Length: abc\r\nLast-Modified: today\r\n");
  EXPECT_TRUE(file_.FileExists());
  EXPECT_EQ(file_.LastModified(), "today");
  EXPECT_EQ(file_.FileSize(), -1);
}

TEST_F(InternetFileInformationTest, NoAnswerMeansNoFile) {
  file_.SetUrl("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/versionZT.dat");
  file_.RequestInformation();
  EXPECT_FALSE(file_.FileExists());
  EXPECT_EQ(file_.LastModified(), "Not Available");
  EXPECT_EQ(file_.FileSize(), -1);
}

TEST_F(InternetFileInformationTest, ARequestThatCannotBeOpenedLeavesThePreviousResults) {
  Ask("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nLast-Modified: today\r\n");
  file_.SetUrl("http://me@127.0.0.1/versionZT.dat");
  file_.RequestInformation();
  EXPECT_TRUE(file_.FileExists());
  EXPECT_EQ(file_.FileSize(), 5000);
  EXPECT_EQ(file_.LastModified(), "today");
}

TEST_F(InternetFileInformationTest, TheRequestIsAHeadOverHttp10WithCredentialsOnlyForAUser) {
  file_.SetSiteUser("updater");
  file_.SetSitePassword("s3cret");
  Ask("HTTP/1.1 200 OK\r\n");
  file_.SetSiteUser("");
  Ask("HTTP/1.1 200 OK\r\n");
  std::vector<std::string> requests = responder_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("HEAD /dir/versionZT.dat HTTP/1.0\r\n")) << requests[0];
  EXPECT_NE(requests[0].find("\r\nAuthorization: Basic dXBkYXRlcjpzM2NyZXQ=\r\n"),
            std::string::npos);
  EXPECT_NE(requests[0].find("\r\nUser-Agent: " + std::string(InternetFile::kAgent) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(requests[1].find("Authorization"), std::string::npos) << requests[1];
}

TEST_F(InternetFileInformationTest, HttpsAddressesGoToTheSecurePortWithTls) {
  file_.SetPort(8081);  // never consulted
  file_.RequestInformation();
  EXPECT_EQ(internet_.last_port, kDefaultHttpPort);
  EXPECT_EQ(internet_.last_flags & kRequestSecure, 0u);

  // Nothing listens there: only what was asked matters.
  const std::string host = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  file_.SetUrl("https://" + host + "/versionZT.dat");
  file_.RequestInformation();
  EXPECT_EQ(internet_.last_host, host);
  EXPECT_EQ(internet_.last_port, kDefaultHttpsPort);
  EXPECT_NE(internet_.last_flags & kRequestSecure, 0u);
  EXPECT_FALSE(file_.FileExists());

  // The scheme in capitals is the same scheme.
  file_.SetUrl("HTTPS://" + host + "/versionZT.dat");
  file_.RequestInformation();
  EXPECT_EQ(internet_.last_host, host);
  EXPECT_EQ(internet_.last_port, kDefaultHttpsPort);
  EXPECT_NE(internet_.last_flags & kRequestSecure, 0u);
}

// Properties and their saved state.
class InternetFilePropertiesTest : public InternetFileTest {};

TEST_F(InternetFilePropertiesTest, ANewControlIsWhatLoadingStateThatSavedNothingGives) {
  // A window that saved nothing for its control gets the same control as a new one, whatever
  // the control held before.
  file_.SetLocalFile(std::string("a"));
  file_.SetUrl("u");
  file_.SetPort(81);
  file_.SetSiteUser("s");
  file_.SetSitePassword("p");
  file_.SetProxyPort(3128);
  file_.SetProxyServer("proxy");
  file_.SetConnectType(1);
  file_.ReadProperties(PropertyStore());
  InternetFile fresh(internet_, ui_, FileSystem::Default(), host_);
  EXPECT_EQ(file_.LocalFile(), fresh.LocalFile());
  EXPECT_EQ(file_.Url(), fresh.Url());
  EXPECT_EQ(file_.Port(), fresh.Port());
  EXPECT_EQ(file_.SiteUser(), fresh.SiteUser());
  EXPECT_EQ(file_.SitePassword(), fresh.SitePassword());
  EXPECT_EQ(file_.ProxyPort(), fresh.ProxyPort());
  EXPECT_EQ(file_.ProxyServer(), fresh.ProxyServer());
  EXPECT_EQ(file_.ConnectType(), fresh.ConnectType());
}

TEST_F(InternetFilePropertiesTest, EverySetterTellsTheHostOnceUnderTheNameItIsSavedBy) {
  struct Setter {
    std::function<void(InternetFile&)> set;
    bool saved;
  };
  const std::vector<Setter> setters = {
      {[](InternetFile& f) { f.SetLocalFile(std::string("a")); }, true},
      {[](InternetFile& f) { f.SetConnectType(1); }, true},
      {[](InternetFile& f) { f.SetUrl("u"); }, true},
      {[](InternetFile& f) { f.SetPort(81); }, true},
      {[](InternetFile& f) { f.SetSiteUser("s"); }, true},
      {[](InternetFile& f) { f.SetSitePassword("p"); }, true},
      {[](InternetFile& f) { f.SetProxyPort(3128); }, true},
      {[](InternetFile& f) { f.SetProxyServer("proxy"); }, true},
      {[](InternetFile& f) { f.SetProxyUser("pu"); }, false},
      {[](InternetFile& f) { f.SetProxyPassword("pp"); }, false}};
  PropertyStore names;  // keys match without regard to case, as the host's do
  for (const Setter& setter : setters) {
    InternetFile control(internet_, ui_, FileSystem::Default(), host_);
    host_.changed.clear();
    setter.set(control);
    ASSERT_EQ(host_.changed.size(), 1u) << ::testing::PrintToString(host_.changed);
    const std::string name = host_.changed[0];
    EXPECT_FALSE(names.Contains(name)) << name << " names two properties";
    names.Write(name, std::string("x"), std::string());
    // The one value that differs from a new control's is saved under the name the host heard.
    PropertyStore saved;
    control.WriteProperties(saved);
    EXPECT_EQ(saved.size(), setter.saved ? 1u : 0u) << name;
    EXPECT_EQ(saved.Contains(name), setter.saved) << name;
  }
  // Kept for the caller all the same.
  file_.SetProxyUser("pu");
  file_.SetProxyPassword("pp");
  EXPECT_EQ(file_.ProxyUser(), "pu");
  EXPECT_EQ(file_.ProxyPassword(), "pp");
}

TEST_F(InternetFilePropertiesTest, SavedStateKeepsOnlyWhatDiffersAndLoadsBack) {
  InternetFile original(internet_, ui_, FileSystem::Default(), host_);
  PropertyStore empty;
  original.WriteProperties(empty);
  EXPECT_EQ(empty.size(), 0u);

  original.SetProxyPort(8080);
  original.SetUrl("http://example.test/versionZT.dat");
  original.SetPort(8081);
  original.SetConnectType(1);
  original.SetProxyServer("10.0.0.1");
  original.SetProxyUser("not saved");
  original.SetProxyPassword("not saved either");
  PropertyStore store;
  original.WriteProperties(store);
  EXPECT_FALSE(store.Contains("ProxyPort"));
  EXPECT_FALSE(store.Contains("ProxyUser"));
  EXPECT_FALSE(store.Contains("ProxyPassword"));
  EXPECT_TRUE(store.Contains("url"));
  EXPECT_EQ(store.size(), 4u);

  InternetFile loaded(internet_, ui_, FileSystem::Default(), host_);
  loaded.SetProxyUser("before");
  loaded.ReadProperties(store);
  EXPECT_EQ(loaded.Url(), "http://example.test/versionZT.dat");
  EXPECT_EQ(loaded.Port(), 8081);
  EXPECT_EQ(loaded.ConnectType(), 1);
  EXPECT_EQ(loaded.ProxyServer(), "10.0.0.1");
  EXPECT_EQ(loaded.ProxyPort(), 8080);
  // Not saved, so not there after loading, whatever the control held before.
  EXPECT_EQ(loaded.ProxyUser(), "");
  EXPECT_EQ(loaded.ProxyPassword(), "");
}

TEST_F(InternetFilePropertiesTest, LoadingAValueThatDoesNotFitFails) {
  PropertyStore wide_port;
  wide_port.Write("Port", std::int64_t{70000}, std::int64_t{80});
  try {
    file_.ReadProperties(wide_port);
    FAIL() << "no failure";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.number(), kFailureOverflow);
  }
  PropertyStore text_type;
  text_type.Write("ConnectType", std::string("abc"), std::int64_t{0});
  try {
    file_.ReadProperties(text_type);
    FAIL() << "no failure";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.number(), kFailureTypeMismatch);
  }
  // The local file keeps whatever kind of value was stored.
  PropertyStore numeric_file;
  numeric_file.Write("LocalFile", std::int64_t{42}, std::string());
  file_.ReadProperties(numeric_file);
  EXPECT_EQ(file_.LocalFile(), PropertyValue(std::int64_t{42}));
}

}  // namespace
}  // namespace rariduze::testing
