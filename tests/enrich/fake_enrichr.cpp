/*
 * A fake Enrichr service on a loopback port, run on its own thread for the tests. The constructor
 * registers three routes. The library list and the gene-set download both go through serve(),
 * which counts each request, applies the configured delay, redirect or failure, and otherwise runs
 * the route's answer. The setters change the shared settings under mutex_ while requests are
 * served. The counters are atomics, so tests can read them without the mutex. The "/old" route
 * bypasses serve() entirely.
 */
#include "fake_enrichr.h"

#include <nlohmann/json.hpp>

namespace kalvora::enrich::testing {

FakeEnrichr::FakeEnrichr(std::string host) : host_(std::move(host)) {
  // Goes through serve() as a non-download, so a failure set by fail_with reaches this endpoint
  // only while fail_library_list_ is true. numTerms is always 3.
  server_.Get("/Enrichr/datasetStatistics", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] {
      nlohmann::json statistics = nlohmann::json::array();
      std::lock_guard hold(mutex_);
      for (const auto& name : libraries_) statistics.push_back({{"libraryName", name}, {"numTerms", 3}});
      res.set_content(nlohmann::json{{"statistics", statistics}}.dump(), "application/json");
    }, false);
  });
  server_.Get("/Enrichr/geneSetLibrary", [this](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, [&] {
      std::lock_guard hold(mutex_);
      // Cleared on each download, so received() holds only the query of the last one.
      received_.clear();
      for (const auto& [key, value] : req.params) received_[key] = value;
      const auto text = texts_.find(req.get_param_value("libraryName"));
      if (text == texts_.end()) {
        res.status = 404;
        res.set_content("<html>no such library</html>", "text/html");
      } else {
        res.set_content(text->second, "text/plain");
      }
    }, true);
  });
  // Strips "/old" and keeps any query string, so "/old/Enrichr/datasetStatistics" moves to
  // "/Enrichr/datasetStatistics". Outside serve(), it is never counted, delayed, failed or sent to
  // redirect_.
  server_.Get(R"(/old(/.*))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.matches[1].str() + (req.params.empty() ? "" : req.target.substr(req.target.find('?'))),
                     301);
  });
  // The port is bound before the thread starts, so url() is usable as soon as the constructor
  // returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  while (!server_.is_running()) std::this_thread::yield();
}

FakeEnrichr::~FakeEnrichr() {
  server_.stop();
  thread_.join();
}

std::string FakeEnrichr::url() const { return "http://" + host_ + ":" + std::to_string(port_); }

void FakeEnrichr::set_libraries(std::vector<std::string> names) {
  std::lock_guard hold(mutex_);
  libraries_ = std::move(names);
}

void FakeEnrichr::set_library_text(const std::string& library, std::string text) {
  std::lock_guard hold(mutex_);
  texts_[library] = std::move(text);
}

void FakeEnrichr::fail_with(int status, std::string body, bool library_list_too) {
  std::lock_guard hold(mutex_);
  fail_status_ = status;
  fail_body_ = std::move(body);
  fail_library_list_ = library_list_too;
}

void FakeEnrichr::delay(std::chrono::milliseconds wait) {
  std::lock_guard hold(mutex_);
  delay_ = wait;
}

void FakeEnrichr::redirect_to(std::string location) {
  std::lock_guard hold(mutex_);
  redirect_ = std::move(location);
}

std::map<std::string, std::string> FakeEnrichr::received() const {
  std::lock_guard hold(mutex_);
  return received_;
}

void FakeEnrichr::serve(const httplib::Request& req, httplib::Response& res, const std::function<void()>& answer,
                        bool download) {
  ++requests_;
  if (download) ++downloads_;
  // Only downloads are in flight. `now` is the count including this request.
  const int now = in_flight_ += download ? 1 : 0;
  // Raises most_at_once_ to `now` unless another thread already stored a higher value. A failed
  // compare_exchange_weak reloads `seen`, and the loop retries.
  for (int seen = most_at_once_; now > seen && !most_at_once_.compare_exchange_weak(seen, now);) {
  }
  std::chrono::milliseconds wait;
  int status;
  std::string body, redirect;
  {
    std::lock_guard hold(mutex_);
    wait = delay_;
    status = download || fail_library_list_ ? fail_status_ : 0;
    body = fail_body_;
    redirect = redirect_;
  }
  std::this_thread::sleep_for(wait);
  // A redirect wins over a failure, and a failure over the real answer.
  if (!redirect.empty()) {
    res.set_redirect(redirect + req.target);
  } else if (status != 0) {
    res.status = status;
    res.set_content(body, "text/html");
  } else {
    answer();
  }
  if (download) --in_flight_;
  // Counted only after the delay and answer, whereas requests_ counts on arrival.
  ++answered_;
}

}  // namespace kalvora::enrich::testing
