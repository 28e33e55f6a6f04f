#pragma once
// The demo's files are written again at every start of `kalvora demo`. A file that would come
// out the same is left as it is: its identity (inode, modification time) is what the derived
// results record of their inputs, and a rewrite would make every kept result look as if its
// data had changed.

#include <filesystem>

namespace kalvora::demo {

// Puts `written`, a finished file beside `target`, in its place by one rename; when `target`
// already holds the same bytes, `written` is removed instead and `target` left untouched.
void put_in_place(const std::filesystem::path& written, const std::filesystem::path& target);

}  // namespace kalvora::demo
