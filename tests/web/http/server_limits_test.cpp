// The server against clients over real sockets on 127.0.0.1: ports, request limits, requests
// framed amiss, slow clients, bodies sent as the handler made them, memory handed back after
// callbacks, and the request bodies held at once.
#include "web/http/server.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "served_site.h"

namespace kalvora::web::testing {
namespace {

// This process's resident memory now, and its peak since the last reset_peak_resident(), in bytes
// (the server serves from the test's own process).
std::size_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1)) * 1024;
  return 0;
}
std::size_t resident_bytes() { return status_bytes("VmRSS"); }
std::size_t peak_resident_bytes() { return status_bytes("VmHWM"); }
// Linux starts the peak again from the memory resident now.
bool reset_peak_resident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// Limits of one body of 8 MB at most, within `budget` bytes held at once, and a body of 6 MB.
ServerLimits budgeted(std::size_t budget) {
  ServerLimits limits;
  limits.max_body_bytes = 8 << 20;
  limits.body_budget_bytes = budget;
  return limits;
}
const std::string& six_megabyte_value() {
  static const std::string value = "\"" + std::string(6 << 20, 'x') + "\"";
  return value;
}

// The answer to `request` sent whole from a new connection, read while it is sent: a server that
// answers before reading the body must not wait for the client to take it.
std::string answer_while_sending(int port, const std::string& request) {
  RawClient client(port);
  std::thread sending([&] { client.send(request); });
  std::string answer = client.read_answer(30s);
  sending.join();
  return answer;
}

TEST_F(Served, APortInUseIsRefusedNotShared) {
  serve();
  HttpServer second(*site);
  try {
    second.bind("127.0.0.1", port);
    FAIL() << "a second server bound port " << port;
  } catch (const PortInUse& e) {
    EXPECT_EQ(e.port, port);
    EXPECT_EQ(std::string(e.what()), "port " + std::to_string(port) + " is already in use");
  }
}

TEST_F(Served, OversizedBodiesAndHeadersAreRefused) {
  ServerLimits limits;
  limits.max_body_bytes = 4096;
  serve(limits);
  auto c = client();
  const std::string value = "\"" + std::string(3000, 'x') + "\"";
  auto fits = c.Post("/_dash-update-component", update_body(value), "application/json");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
  auto body = c.Post("/_dash-update-component", update_body("\"" + std::string(5000, 'x') + "\""), "application/json");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->status, 413);
  EXPECT_NE(body->body.find("--max-request-mb"), std::string::npos);
  EXPECT_EQ(body->get_header_value("X-Content-Type-Options"), "nosniff");
  // Sent in chunks, the body has no length to judge by in advance: the cap holds all the same.
  for (const auto& [chars, status] : std::vector<std::pair<std::size_t, std::string>>{{3000, "200"}, {5000, "413"}}) {
    const std::string text = update_body(fmt::format("\"{}\"", std::string(chars, 'x')));
    std::string chunked;
    for (std::size_t at = 0; at < text.size(); at += 1000) {
      const std::string_view part = std::string_view(text).substr(at, 1000);
      chunked += fmt::format("{:x}\r\n{}\r\n", part.size(), part);
    }
    RawClient raw(port);
    ASSERT_TRUE(raw.send("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n"));
    const std::string answer = raw.read_until(5s, "\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + status + " ")) << chars << ": " << answer.substr(0, 80);
  }

  // Many fields, or one long one.
  const std::vector<std::string> heads{
      [] {
        std::string h;
        for (int i = 0; i < 400; ++i) h += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
        return h;
      }(),
      "Cookie: " + std::string(9000, 'c') + "\r\n",
  };
  for (const auto& head : heads) {
    RawClient raw(port);
    ASSERT_TRUE(raw.send("GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + "\r\n"));
    const std::string answer = raw.read_all(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer.substr(0, 80);
    EXPECT_NE(answer.find("X-Frame-Options: DENY"), std::string::npos);
  }
  auto after = c.Get("/_dash-layout");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(Served, RequestsFramedAmissAreRefusedAndTheConnectionClosed) {
  serve();
  const std::string head =
      "POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  // What follows the header of a body read as absent: a request of its own, if the server
  // took it as one.
  const std::string smuggled = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string endless(256 * 1024, 'a');
  // A header of a million small fields, far beyond its cap, whatever the size of each read: the
  // request line and first field take 510 bytes, so reads of 512 would each end two bytes into
  // a field, and no one read would hold too much of it.
  const std::string layout_head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::string small_fields = layout_head + "P: " + std::string(510 - layout_head.size() - 5, 'p') + "\r\n";
  for (int i = 0; i < 1'000'000; ++i) small_fields += "X:\r\n";
  std::string many_fields = layout_head;
  for (int i = 0; i < 101; ++i) many_fields += "X-" + std::to_string(i) + ": 1\r\n";
  const std::string chunked_body = "5\r\n{\"a\":\r\n0\r\n\r\n";
  struct Case {
    const char* what;
    std::string sent;
    const char* status;
  };
  const std::vector<Case> cases{
      {"a chunk extension without end", head + "Transfer-Encoding: chunked\r\n\r\n1;" + endless, "431"},
      {"a trailer without end", head + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n0\r\nX-Trailer: " + endless, "431"},
      {"a coding after chunked", head + "Transfer-Encoding: chunked, identity\r\n\r\n" + smuggled, "400"},
      {"a coding other than chunked", head + "Transfer-Encoding: gzip\r\n\r\n" + smuggled, "400"},
      {"a coding beside a length",
       head + "Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       "400"},
      {"a folded value ending in another coding", head + "Transfer-Encoding: chunked\r\n , identity\r\n\r\n" + smuggled,
       "400"},
      {"an empty coding", head + "Transfer-Encoding: \r\n\r\n" + smuggled, "400"},
      {"a coding before chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked_body + smuggled, "501"},
      {"a coding in a field of its own", head + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                             chunked_body + smuggled, "501"},
      {"a header of small fields without end", small_fields, "431"},
      {"more fields than allowed", many_fields + "\r\n" + smuggled, "431"},
  };
  for (const auto& c : cases) {
    RawClient raw(port);
    ASSERT_TRUE(raw.send(c.sent)) << c.what;
    const std::string answer = raw.read_answer(5s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::string(c.status) + " "))
        << c.what << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << c.what;
    // Nothing more is answered, whatever came after; the server closes once the client is done.
    raw.finish_sending();
    EXPECT_EQ(raw.read_all(5s), "") << c.what;
    EXPECT_TRUE(raw.closed_by_server()) << c.what;
  }
  // The server is as it was.
  auto after = client().Get("/_dash-layout");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(Served, HeaderCapsHoldWhileTheHeaderArrivesInWhateverPieces) {
  serve();
  // A long address and a few long fields, each within its own cap, so that only the size of
  // the whole header, its request line included, decides: `bytes` with the blank line.
  const auto long_fields = [](std::size_t bytes) {
    std::string head = "GET /_dash-layout?" + std::string(8000, 'q') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; head.size() + 2 < bytes; ++i) {
      const std::string name = fmt::format("X-Filler-{}: ", i);
      head += name + std::string(std::min<std::size_t>(7000, bytes - head.size() - name.size() - 4), 'f') + "\r\n";
    }
    return head + "\r\n";
  };
  const std::string head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Fewer bytes than the cap, in far more fields, and no end: what the server holds of it
  // grows with each field it keeps, so it must not wait for an end that never comes.
  std::string small_fields = head;
  while (small_fields.size() + 4 < 32 * 1024) small_fields += "X:\r\n";
  // A field folded over a line long enough that pieces of 1000 bytes end inside it.
  const std::string folded = "X-Fold: a\r\n " + std::string(2000, 'f') + "\r\n";
  std::string folded_among_many = head + folded;
  for (int i = 0; i < 100; ++i) folded_among_many += fmt::format("X-{}: 1\r\n", i);
  const std::string long_address = "GET /" + std::string(9000, 'a');
  const std::string long_field = "X-Big: " + std::string(9000, 'b');
  struct Case {
    const char* what;
    std::string sent;
    const char* status;
  };
  ASSERT_EQ(long_fields(32 * 1024).size(), 32u * 1024);
  const std::vector<Case> cases{
      {"a header of 32 KB in few fields", long_fields(32 * 1024), "200"},
      {"a header of 32 KB and a byte in few fields", long_fields(32 * 1024 + 1), "431"},
      {"32 KB of a header without end", long_fields(40 * 1024).substr(0, 32 * 1024), "431"},
      {"a header of small fields without end", small_fields, "431"},
      // A line past its cap is refused whether its end has come or not.
      {"a field of 9,000 bytes without end", head + long_field, "431"},
      {"a field of 9,000 bytes in a header without end", head + long_field + "\r\nAccept: */*\r\n", "431"},
      {"an address of 9,000 bytes without end", long_address, "414"},
      {"an address of 9,000 bytes in a header without end", long_address + " HTTP/1.1\r\nHost: 127.0.0.1\r\n", "414"},
      // Spaces around a value are not part of it: a line is refused before its end only when no
      // end could bring it within its cap.
      {"a short value after 9,000 spaces", head + "X-Pad:" + std::string(9000, ' ') + "v\r\n\r\n", "200"},
      // A line end without its CR, the blank line's too, is refused without waiting for more.
      {"a header ended by a LF alone", head + "\n", "400"},
      {"a field ended by a LF alone", "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\n", "400"},
      {"a request line ended by a LF alone", "GET /_dash-layout HTTP/1.1\n", "400"},
      // A field folded over several lines is read as one, the fields after it counted as they
      // come, and what is wrong in it refused as it comes.
      {"a request with a folded field", head + folded + "\r\n", "200"},
      {"a folded field among more fields than allowed, without end", folded_among_many, "431"},
      {"a field of a name with a space, folded, without end", head + "Bad Name: a\r\n b", "400"},
      {"a folded value longer than the parser holds, without end", head + "X-Fold: a\r\n " + std::string(5000, 'f'),
       "431"},
      // The parser joins a value's lines in its buffer only from a line of text that another
      // continues: a value wholly on its last line is held to its field's cap alone.
      {"a value of 6,000 bytes on the line after an empty first line",
       head + "X-Fold:\r\n " + std::string(6000, 'f') + "\r\n\r\n", "200"},
  };
  for (const auto& c : cases) {
    const auto after_line = [&](std::size_t from) {
      return std::min(c.sent.find("\r\n", from), c.sent.size() - 2) + 2;
    };
    const std::size_t line = after_line(0);
    std::vector<std::size_t> pieces;
    for (std::size_t at = 1000; at < c.sent.size(); at += 1000) pieces.push_back(at);
    const std::vector<std::pair<const char*, std::vector<std::size_t>>> ways{
        {"in one write", {}},
        {"cut after its request line", {line}},
        {"cut after its first field", {after_line(line)}},
        {"in pieces of 1000 bytes", pieces},
    };
    for (const auto& [how, cuts] : ways) {
      RawClient raw(port);
      ASSERT_TRUE(raw.send_cut(c.sent, cuts)) << c.what << " " << how;
      // The client keeps the connection open: a header without end is answered by its caps
      // or not at all before its deadline (10 s).
      const std::string answer = raw.read_answer(5s);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::string(c.status) + " "))
          << c.what << " " << how << ": " << answer.substr(0, 80);
    }
  }
}

TEST_F(Served, SlowClientsNeitherStopTheServerNorHoldOn) {
  ServerLimits limits;
  limits.connection.header = 2s;
  serve(limits);
  // 32 clients each sending half a request header, and one trickling well-formed header
  // fields a byte at a time, faster than any read timeout would notice.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(slow.back()->connected());
    ASSERT_TRUE(slow.back()->send("GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: "));
  }
  std::atomic<bool> trickling{true};
  RawClient trickler(port);
  std::thread drip([&] {
    std::string head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 200; ++i) head += "X-Slow-" + std::to_string(i) + ": 1\r\n";
    for (std::size_t i = 0; i < head.size() && trickling && trickler.send(head.substr(i, 1)); ++i)
      std::this_thread::sleep_for(50ms);
  });

  auto c = client();
  auto answered = c.Get("/_dash-layout");
  ASSERT_TRUE(answered) << "no answer beside 33 slow clients";
  EXPECT_EQ(answered->status, 200);
  auto update = c.Post("/_dash-update-component", update_body("7"), "application/json");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->status, 200);

  // Past the header deadline the server has let go of all of them.
  for (const auto& s : slow) {
    s->read_all(10s);
    EXPECT_TRUE(s->closed_by_server());
  }
  trickler.read_all(10s);
  EXPECT_TRUE(trickler.closed_by_server());
  trickling = false;
  drip.join();
}

TEST_F(Served, BodiesGoOutAsTheHandlerMadeThem) {
  serve();
  auto c = client();
  // The index page must come back as it is whatever the browser accepts (brotli compression of
  // text bodies on the fly took seconds), and large answers compressed once, with gzip.
  auto page = c.Get("/", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  EXPECT_NE(page->body.find("react-entry-point"), std::string::npos);
  auto big = c.Post("/_dash-update-component", {{"Accept-Encoding", "br, gzip"}},
                    update_body("\"" + std::string(100000, 'y') + "\""), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->get_header_value("Content-Encoding"), "gzip");
  EXPECT_LT(big->body.size(), 10000u);
  // A NUL decoded from the address is refused, not cut short.
  auto nul = c.Get("/_dash-component-suites/dash/deps/react@18.3.1.min.js%00.txt");
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->status, 404);
}

TEST_F(Served, FreeMemoryGoesBackOnceCallbacksPause) {
  ServerLimits limits;
  limits.memory_release_quiet = 500ms;
  serve(limits);
  auto c = client();
  const auto released_within = [&](std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (server->memory_releases() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return server->memory_releases();
  };
  // Callbacks following each other closer than the quiet time share one release, after the
  // last of them: none right after the answers, then one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.Post("/_dash-update-component", update_body("1"), "application/json"));
  EXPECT_EQ(server->memory_releases(), 0u);
  EXPECT_EQ(released_within(10s), 1u);
  // Requests other than callbacks do not ask for one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.Get("/_dash-layout"));
  std::this_thread::sleep_for(2 * limits.memory_release_quiet);
  EXPECT_EQ(server->memory_releases(), 1u);
}

// Request bodies held at once, over every connection: a body whose bytes would pass the budget is
// answered 503 and read no further, so the server does not grow with such bodies however many
// come; smaller requests go on being answered, and once the bodies held are answered, a large
// body is read again.
TEST_F(Served, BodiesPastTheBudgetAreRefusedAsTheyComeAndTheServerDoesNotGrow) {
  serve(budgeted(16 << 20));
  const std::string& large = six_megabyte_value();
  // Two large bodies wait at the gate, computing: 12 of the 16 MB are held.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(held.back()->send(update_request(large, "wait")));
  }
  ASSERT_TRUE(gate.reached_by(2));

  // Eight more at once, each sent whole without waiting for an answer: each is refused, and what
  // the server holds does not grow by them.
  const std::string request = update_request(large);
  const std::size_t before = resident_bytes();
  ASSERT_TRUE(reset_peak_resident());
  std::vector<std::string> answers(8);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < answers.size(); ++i)
    clients.emplace_back([&, i] { answers[i] = answer_while_sending(port, request); });
  for (auto& client : clients) client.join();
  for (const std::string& answer : answers) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << answer.substr(0, 200);
  }
  const std::size_t grown = peak_resident_bytes() - std::min(before, peak_resident_bytes());
  EXPECT_LT(grown, std::size_t{6} << 20) << "8 refused bodies of 6 MB grew the server by " << (grown >> 20) << " MB";

  // A small body still fits beside those held.
  auto c = client();
  const auto small = c.Post("/_dash-update-component", update_body("\"small\""), "application/json");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  // Once the held bodies are answered, their bytes go back: a large body is read again.
  gate.open();
  for (const auto& client : held) EXPECT_TRUE(client->read_answer(30s).starts_with("HTTP/1.1 200 "));
  const auto again = c.Post("/_dash-update-component", update_body(large), "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

// A body counts by what has come of it, never by what its header announces: clients that send a
// header announcing the largest body, or a body in chunks, and then nothing, hold none of the
// budget, and a large body from another client is read beside them.
TEST_F(Served, ClientsThatSendOnlyAHeaderHoldNothingOfTheBudget) {
  serve(budgeted(16 << 20));
  const std::string head = "POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 8; ++i) {
    silent.push_back(std::make_unique<RawClient>(port));
    const std::string framing = i % 2 ? "Transfer-Encoding: chunked\r\n" : fmt::format("Content-Length: {}\r\n", 8 << 20);
    ASSERT_TRUE(silent.back()->send(head + framing + "\r\n"));
  }
  std::this_thread::sleep_for(200ms);
  const std::string answer = answer_while_sending(port, update_request(six_megabyte_value()));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 200);
  // What they send once they go on counts.
  ASSERT_TRUE(silent[0]->send(update_body("\"late\"") + std::string((8 << 20) - update_body("\"late\"").size(), ' ')));
  EXPECT_TRUE(silent[0]->read_answer(30s).starts_with("HTTP/1.1 200 "));
}

// An answer that waits for something going elsewhere keeps its request's values meanwhile, and
// nothing else of its body: the rest of its share goes back as it starts to wait. A request whose
// values are more than an answer may keep while it waits is answered at once.
TEST_F(Served, AnAnswerThatWaitsKeepsOnlyItsValuesShareOfTheBudget) {
  ServerLimits limits = budgeted(8 << 20);
  serve(limits);
  const std::string& large = six_megabyte_value();
  // A call padded with a member its callback does not read, to 6 of the 8 MB.
  RawClient waiting(port);
  const std::string padded = update_body("\"v\"", "later");
  const std::string padded_body = padded.substr(0, padded.size() - 1) + R"(,"padding":)" + large + "}";
  ASSERT_TRUE(waiting.send(fmt::format("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                                       padded_body.size(), padded_body)));
  for (int i = 0; i < 1000 && event.watching() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(event.watching(), 1u);
  const auto answer_to = [&](const std::string& value, const std::string& output = "out") {
    return answer_while_sending(port, update_request(value, output));
  };
  EXPECT_TRUE(answer_to(large).starts_with("HTTP/1.1 200 ")) << "a body was refused beside an answer that waits";
  // A value larger than an answer may keep: answered at once, with what is there.
  const std::string kept_too_much = answer_to("\"" + std::string(limits.max_waiting_bytes(), 'k') + "\"", "later");
  EXPECT_TRUE(kept_too_much.starts_with("HTTP/1.1 200 ")) << kept_too_much.substr(0, 200);
  EXPECT_NE(kept_too_much.find("\"at once\""), std::string::npos) << kept_too_much.substr(0, 400);
  EXPECT_EQ(event.watching(), 1u);
  event.happen();
  const std::string waited = waiting.read_answer(30s);
  EXPECT_TRUE(waited.starts_with("HTTP/1.1 200 ")) << waited.substr(0, 200);
  EXPECT_NE(waited.find("\"waited\""), std::string::npos) << waited.substr(0, 400);
}

}  // namespace
}  // namespace kalvora::web::testing
