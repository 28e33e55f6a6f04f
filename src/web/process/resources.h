#pragma once
// Where the running program finds its read-only files: next to the executable in the build
// tree (<build>/share/kalvora) or under the install prefix (<prefix>/share/kalvora), found from
// the executable's own path so neither depends on where the sources were.

#include <filesystem>
#include <string>

namespace kalvora::web {

// The nearest "share/kalvora" at or above the executable's folder (three levels at most);
// empty when there is none.
std::filesystem::path share_dir();
std::filesystem::path default_asset_dir();     // share_dir()/assets
std::filesystem::path default_database_dir();  // share_dir()/database

// The reference-data folder used at run time: `kalvora --database-dir`, else the default.
std::filesystem::path database_dir();
void set_database_dir(std::filesystem::path folder);

}  // namespace kalvora::web
