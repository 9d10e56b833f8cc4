#pragma once
// White-space trimming of user text by the Unicode white-space set (the full-width space
// U+3000 that Chinese input methods produce included).
#include <string>
#include <string_view>

namespace quorvan::client {

std::string trimSpace(std::string_view s);

}  // namespace quorvan::client
