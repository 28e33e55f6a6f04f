/*
 * Drives DashHandler with hand-built Requests and no socket, then checks what it answers. It
 * covers the index page with its escaped title, embedded config and scripts in order, JSON for
 * layout, dependencies and updates, and assets served from a test folder with their caching rules
 * and path checks. The Site fixture registers one echoing callback on an Application whose title
 * needs escaping, then gives that application to a handler with debug off. strip_fingerprint and
 * add_fingerprint are checked as inverse steps. AssetAddresses writes its own asset folder to show
 * that the page's script addresses follow file content, not file dates.
 */
#include "web/dash/dash_handler.h"

#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "web/dash/assets.h"
#include "web/dash/index_page.h"

namespace kalvora::web {
namespace {

// As the browser sends them to a server on 127.0.0.1.
Request get(std::string path, std::map<std::string, std::string> headers = {}) {
  // emplace keeps any host header the caller passed, so only a request without one gets the
  // loopback host.
  headers.emplace("host", "127.0.0.1:8050");
  // The fields are filled positionally as method, path, empty body and headers, the same order the
  // POST requests below use.
  return Request{"GET", std::move(path), {}, std::move(headers)};
}

class Site : public ::testing::Test {
 protected:
  Site() {
    // The handler echoes its single input into out.children, which the layout test reads back as
    // 7.
    app.callback(Output("out", "children"), {Input("in", "value")}, {},
                 [](const CallbackArgs& a) -> CallbackResult { return {a.input(0)}; });
  }
  // The title holds &, < and >, so the index test can check that each one is escaped.
  Application app{"Tom & <Jerry>", html::Div(Json{{"id", "app"}, {"children", "hello"}})};
  // The false turns debug off. DebugSite passes true to get the development bundles and dev tools.
  DashHandler site{app, {KALVORA_TEST_DATA "/assets", false}};
};

TEST(Fingerprint, StrippedOnlyWhenTheSecondSegmentIsAStamp) {
  struct Case {
    const char* url;
    const char* path;
    bool fingerprinted;
  };
  // A stamp is the second dot segment, written as v, underscored digits, m, then letters or
  // digits. Stripping removes that segment and its dot. A path with only two segments, or with
  // nothing between v and m, is left unchanged.
  const std::vector<Case> cases{
      {"dash/deps/react@18.v4_5_0m1797269385.3.1.min.js", "dash/deps/react@18.3.1.min.js", true},
      {"dash/dcc/dash_core_components.v4_5_0m1797269385.js", "dash/dcc/dash_core_components.js", true},
      {"dash/dash_table/bundle.v7_4_1mABCdef.js", "dash/dash_table/bundle.js", true},
      {"dash/dcc/async-graph.js", "dash/dcc/async-graph.js", false},
      {"dash/deps/react@18.3.1.min.js", "dash/deps/react@18.3.1.min.js", false},
      {"dash/x.v1m2", "dash/x.v1m2", false},  // two segments: nothing to strip
      {"dash/x.vm2.js", "dash/x.vm2.js", false},
  };
  for (const auto& c : cases) {
    const auto got = strip_fingerprint(c.url);
    EXPECT_EQ(got.path, c.path) << c.url;
    EXPECT_EQ(got.fingerprinted, c.fingerprinted) << c.url;
  }
  // What the index writes, the server undoes.
  const std::string url = add_fingerprint("dash/deps/react@18.3.1.min.js", "4.5.0", "1797269385");
  EXPECT_EQ(url, "dash/deps/react@18.v4_5_0m1797269385.3.1.min.js");
  EXPECT_EQ(strip_fingerprint(url).path, "dash/deps/react@18.3.1.min.js");
}

TEST_F(Site, IndexCarriesEscapedTitleConfigAndScriptsInOrder) {
  // Both the root and a path the handler has no route for answer 200 with the same index page.
  for (const std::string path : {"/", "/some/deep/link"}) {
    const Response res = site.handle(get(path));
    ASSERT_EQ(res.status, 200) << path;
    EXPECT_EQ(res.content_type, "text/html; charset=utf-8");
    EXPECT_NE(res.body.find("<title>Tom &amp; &lt;Jerry&gt;</title>"), std::string::npos);
    EXPECT_NE(res.body.find("id=\"react-entry-point\""), std::string::npos);
  }
  const std::string page = site.handle(get("/")).body;
  std::smatch m;
  // The lazy match stops at the first </script>. That is enough only because the config text
  // contains no slash, which the check below confirms.
  ASSERT_TRUE(std::regex_search(page, m, std::regex(R"re(<script id="_dash-config" type="application/json">(.*?)</script>)re")));
  const Json config = Json::parse(m[1].str());
  // The embedded config equals dash_config(false), matching the fixture's debug setting.
  EXPECT_EQ(config, dash_config(false));
  EXPECT_EQ(m[1].str().find('/'), std::string::npos);  // written as \u002f
  EXPECT_EQ(config["ui"], false);
  // Graphs load plotly.js from the address the config names: this server's own copy.
  EXPECT_EQ(config["serve_locally"], false);
  EXPECT_EQ(site.handle(get(config["plotlyjs_url"].get<std::string>())).status, 200);

  // Each script address is stripped of its stamp, so the order can be compared against plain file
  // paths.
  std::vector<std::string> srcs;
  const std::regex src_re(R"re(<script src="/_dash-component-suites/([^"]+)">)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), src_re); it != std::sregex_iterator(); ++it)
    srcs.push_back(strip_fingerprint((*it)[1].str()).path);
  // The required load order: runtime, React, ReactDOM and prop-types first, then the renderer,
  // then the component bundles.
  const std::vector<std::string> order{"dash/deps/regenerator-runtime@0.13.11.js",
                                       "dash/deps/react@18.3.1.min.js",
                                       "dash/deps/react-dom@18.3.1.min.js",
                                       "dash/deps/prop-types@15.8.1.min.js",
                                       "dash/dash-renderer/build/dash_renderer.min.js",
                                       "dash/dcc/dash_core_components.js",
                                       "dash/dcc/dash_core_components-shared.js",
                                       "dash/html/dash_html_components.min.js",
                                       "dash/dash_table/bundle.js"};
  EXPECT_EQ(srcs, order);
  // The config element comes before the line that starts the renderer.
  EXPECT_LT(page.find("_dash-config"), page.find("new DashRenderer()"));
  // The error list wraps fetch before any bundle can take a reference to it.
  EXPECT_LT(page.find("window.fetch = function"), page.find("<script src="));
  // The table bundle, found by its stamped name, is also loaded before the renderer starts.
  EXPECT_LT(page.find("bundle.v7_4_1m"), page.find("new DashRenderer()"));
}

TEST(StyledSite, StylesheetSitsInTheHeadAndCannotCloseItsElement) {
  // Every page carries the styles of failure messages, before any of the application's.
  Application plain;
  // An application that sets no stylesheet still gets a style element in the head with the
  // .kalvora-message rules.
  const std::string bare = DashHandler(plain, {KALVORA_TEST_DATA "/assets", false}).handle(get("/")).body;
  EXPECT_NE(bare.find(".kalvora-message {"), std::string::npos);
  EXPECT_LT(bare.find("<style>"), bare.find("</head>"));

  Application app;
  // The stylesheet hides a closing style tag and a script inside a CSS comment. The checks below
  // show the page still holds a single </style>, placed after that text.
  app.set_stylesheet(".row { display: flex; } /* </style><script>x</script> */");
  const std::string page = DashHandler(app, {KALVORA_TEST_DATA "/assets", false}).handle(get("/")).body;
  const auto open = page.find("<style>"), close = page.find("</style>");
  ASSERT_NE(open, std::string::npos);
  EXPECT_LT(close, page.find("</head>"));
  EXPECT_NE(page.find(".row { display: flex; }"), std::string::npos);
  EXPECT_LT(page.find("<script>x"), close);  // inert text inside the style element
  // No second </style> follows the first, so the one in the stylesheet does not appear as written.
  EXPECT_EQ(page.find("</style>", close + 1), std::string::npos);
}

TEST(DebugSite, ServesDevelopmentBundlesAndDevTools) {
  Application app;
  DashHandler site{app, {KALVORA_TEST_DATA "/assets", true}};
  const std::string page = site.handle(get("/")).body;
  // Debug pages name the development files, each stamped. The minified renderer address checked
  // next must not appear.
  for (const char* file : {"react@18.v4_5_0m", "dash_renderer.v4_5_0m", "proptypes.v4_5_0m"})
    EXPECT_NE(page.find(file), std::string::npos) << file;
  EXPECT_EQ(page.find("dash_renderer.v4_5_0m0.min.js"), std::string::npos);
  // dash_config(true) turns on the dev-tools UI and callback validation, and disables the version
  // check.
  const Json config = dash_config(true);
  EXPECT_EQ(config["ui"], true);
  EXPECT_EQ(config["validate_callbacks"], true);
  EXPECT_EQ(config["disable_version_check"], true);
}

TEST_F(Site, LayoutAndDependenciesAreJson) {
  const Response layout = site.handle(get("/_dash-layout"));
  // Layout and dependencies are both served with the JSON content type, and each body parses back
  // to what the application holds.
  EXPECT_EQ(layout.content_type, json_content_type);
  EXPECT_EQ(Json::parse(layout.body), app.layout());
  const Response deps = site.handle(get("/_dash-dependencies"));
  EXPECT_EQ(deps.content_type, json_content_type);
  EXPECT_EQ(Json::parse(deps.body)[0]["output"], "out.children");
  // A POST to the update path reaches the fixture's callback, which echoes 7 back under
  // out.children.
  const Response update = site.handle(Request{"POST", "/_dash-update-component",
                                              R"({"output":"out.children","inputs":[{"id":"in","property":"value","value":7}]})",
                                              {{"host", "127.0.0.1:8050"}, {"content-type", "application/json"}}});
  EXPECT_EQ(update.status, 200);
  EXPECT_EQ(Json::parse(update.body)["response"]["out"]["children"], 7);
  // The favicon path answers 204.
  EXPECT_EQ(site.handle(get("/_favicon.ico")).status, 204);
  // A POST to a path with no route is 404, whereas a GET to such a path gets the index page.
  EXPECT_EQ(site.handle(Request{"POST", "/elsewhere", "{}", {{"host", "localhost"}}}).status, 404);
}

TEST_F(Site, AssetsCachedForAYearWhenFingerprintedElseByETag) {
  // A short stamp such as v4_5_0m12 still counts as a fingerprint, so the asset gets the max-age
  // Cache-Control and is served with the JavaScript content type.
  const Response stamped = site.handle(get("/_dash-component-suites/dash/deps/react@18.v4_5_0m12.3.1.min.js"));
  ASSERT_EQ(stamped.status, 200);
  EXPECT_EQ(stamped.body, "window.React = {};\n");
  EXPECT_EQ(stamped.content_type, "application/javascript; charset=utf-8");
  EXPECT_NE(stamped.header("Cache-Control").find("max-age=31536000"), std::string::npos);

  // An unstamped asset gets an ETag but no Cache-Control. Sending that ETag back as if-none-match
  // yields 304 with an empty body.
  const Response plain = site.handle(get("/_dash-component-suites/plotly/package_data/plotly-cartesian.min.js"));
  ASSERT_EQ(plain.status, 200);
  const std::string etag = plain.header("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_TRUE(plain.header("Cache-Control").empty());
  const Response again = site.handle(get("/_dash-component-suites/plotly/package_data/plotly-cartesian.min.js",
                                         {{"if-none-match", etag}}));
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

// What a rebuild does to the asset folder a server starts from: every file copied again, with
// new dates, or a file that changed. The page's addresses follow the content alone, so a browser
// fetches again only a file that changed.
class AssetAddresses : public callbacks::testing::TempFolderTest {
 protected:
  // Writes a small file for every script the index lists, each holding its own path as text, so
  // every file's content differs.
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const auto& script : index_scripts(false)) {
      std::filesystem::create_directories((dir_ / script.path).parent_path());
      callbacks::testing::write_file(path(script.path), "// " + script.path + "\n");
    }
  }
  // The script addresses of the index page a server started now would send, by file.
  std::map<std::string, std::string> addresses() const {
    // Each call builds a fresh handler over the folder as it stands now. The addresses are keyed
    // by plain path, so two calls can be compared file by file.
    Application app;
    const std::string page = DashHandler(app, {dir_.string(), false}).handle(get("/")).body;
    std::map<std::string, std::string> by_file;
    const std::regex src_re(R"re(<script src="/_dash-component-suites/([^"]+)">)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), src_re); it != std::sregex_iterator(); ++it)
      by_file[strip_fingerprint((*it)[1].str()).path] = (*it)[1].str();
    return by_file;
  }
};

// Compares the addresses across three states of the folder: as first written, after every file is
// re-dated, and after one file's content changes.
TEST_F(AssetAddresses, KeptByFilesCopiedAgainChangedWithTheContentAlone) {
  const auto first = addresses();
  ASSERT_EQ(first.size(), index_scripts(false).size());
  // Every file is given a write time an hour ahead without any change to its content. The
  // addresses must stay exactly as they were.
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  for (const auto& script : index_scripts(false)) std::filesystem::last_write_time(path(script.path), later);
  const auto copied = addresses();
  EXPECT_EQ(copied, first);

  // Changed within the second of the copy: its date tells nothing.
  const std::string changed = "dash/dash_table/bundle.js";
  // The content changes while the date is set to the same later time as before, so only the
  // content can set this file apart.
  callbacks::testing::write_file(path(changed), "// the next version of the table\n");
  std::filesystem::last_write_time(path(changed), later);
  const auto now = addresses();
  // This file's address changes while every other address stays, and fetching the new address
  // returns the new content.
  EXPECT_NE(now.at(changed), copied.at(changed));
  auto expected = copied;
  expected[changed] = now.at(changed);
  EXPECT_EQ(now, expected);
  Application app;
  const Response served = DashHandler(app, {dir_.string(), false}).handle(get("/_dash-component-suites/" + now.at(changed)));
  EXPECT_EQ(served.body, "// the next version of the table\n");
}

TEST_F(Site, AssetRequestsCannotLeaveTheAssetFolder) {
  // Each path gets 404: dot-dot steps out of the folder, a top folder the handler does not serve,
  // an empty segment, or a file that does not exist.
  for (const char* path : {"/_dash-component-suites/dash/../../secret.txt", "/_dash-component-suites/dash/../secret.txt",
                           "/_dash-component-suites/other/secret.txt", "/_dash-component-suites/dash//deps/x.js",
                           "/_dash-component-suites/dash/deps/missing.js"})
    EXPECT_EQ(site.handle(get(path)).status, 404) << path;
}

TEST_F(Site, ControlCharactersInAssetPathsAreRefusedNotCutShort) {
  // The path as cpp-httplib hands it over, %00 and the like already decoded. Cut at the NUL,
  // the first would name React and serve it.
  using namespace std::string_literals;
  // Each path names React's file but carries a NUL, a newline or a DEL byte. Each must get 404,
  // and React's text must not appear in the body.
  for (const std::string& path : {"/_dash-component-suites/dash/deps/react@18.3.1.min.js\0.txt"s,
                                 "/_dash-component-suites/dash/deps/react@18.3.1.min.js\0"s,
                                 "/_dash-component-suites/dash/deps/\nreact@18.3.1.min.js"s,
                                 "/_dash-component-suites/dash/deps/react@18.3.1.min.js\x7f"s}) {
    const Response res = site.handle(get(path));
    // The failure message prints the path's size rather than the path, because the path holds
    // control characters.
    EXPECT_EQ(res.status, 404) << path.size();
    EXPECT_EQ(res.body.find("React"), std::string::npos);
  }
}

}  // namespace
}  // namespace kalvora::web
