#include "fake_enrichr.h"

#include <nlohmann/json.hpp>

namespace kalvora::enrich::testing {

FakeEnrichr::FakeEnrichr() {
  server_.Get("/Enrichr/datasetStatistics", [this](const httplib::Request&, httplib::Response& res) {
    serve(res, [&] {
      nlohmann::json statistics = nlohmann::json::array();
      std::lock_guard hold(mutex_);
      for (const auto& name : libraries_) statistics.push_back({{"libraryName", name}, {"numTerms", 3}});
      res.set_content(nlohmann::json{{"statistics", statistics}}.dump(), "application/json");
    }, false);
  });
  server_.Post("/Enrichr/addList", [this](const httplib::Request& req, httplib::Response& res) {
    serve(res, [&] {
      std::lock_guard hold(mutex_);
      received_.list = req.has_file("list") ? req.get_file_value("list").content : "(no list field)";
      received_.description = req.has_file("description") ? req.get_file_value("description").content : "";
      res.set_content(R"({"shortId": "abc123", "userListId": 4242})", "application/json");
    }, true);
  });
  server_.Get("/Enrichr/export", [this](const httplib::Request& req, httplib::Response& res) {
    serve(res, [&] {
      std::lock_guard hold(mutex_);
      received_.export_query.clear();
      for (const auto& [key, value] : req.params) received_.export_query[key] = value;
      res.set_content(export_, "text/plain");
    }, true);
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so wait for it.
  while (!server_.is_running()) std::this_thread::yield();
}

FakeEnrichr::~FakeEnrichr() {
  server_.stop();
  thread_.join();
}

std::string FakeEnrichr::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeEnrichr::set_libraries(std::vector<std::string> names) {
  std::lock_guard hold(mutex_);
  libraries_ = std::move(names);
}

void FakeEnrichr::set_export(std::string tsv) {
  std::lock_guard hold(mutex_);
  export_ = std::move(tsv);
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

FakeEnrichr::Received FakeEnrichr::received() const {
  std::lock_guard hold(mutex_);
  return received_;
}

void FakeEnrichr::serve(httplib::Response& res, const std::function<void()>& answer, bool enrichment) {
  ++requests_;
  const int now = in_flight_ += enrichment ? 1 : 0;
  for (int seen = most_at_once_; now > seen && !most_at_once_.compare_exchange_weak(seen, now);) {
  }
  std::chrono::milliseconds wait;
  int status;
  std::string body;
  {
    std::lock_guard hold(mutex_);
    wait = delay_;
    status = enrichment || fail_library_list_ ? fail_status_ : 0;
    body = fail_body_;
  }
  std::this_thread::sleep_for(wait);
  if (status != 0) {
    res.status = status;
    res.set_content(body, "text/html");
  } else {
    answer();
  }
  if (enrichment) --in_flight_;
}

}  // namespace kalvora::enrich::testing
