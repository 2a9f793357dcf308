#pragma once

#include <string>
#include <string_view>

// The assistant of assistant chats: a plain rule-based reply that says what it can help with.
namespace zelta::chats {

// The answer to `question`, in Russian when the question is written in Cyrillic letters and in
// English otherwise.
std::string assistant_reply(std::string_view question);

}  // namespace zelta::chats
