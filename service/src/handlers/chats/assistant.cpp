/*
 * Builds the assistant chat's canned answer. It picks a language by looking for Cyrillic lead
 * bytes and finds the first rule whose keyword appears in the lowered question. It then appends
 * the capabilities text in the same language.
 */
#include "handlers/chats/assistant.h"

#include <array>

#include "net/text.h"

namespace zelta::chats {

namespace {

// Each rule has exactly three keywords, matched as substrings of the lowered question.
struct Reply {
    std::array<std::string_view, 3> keywords;
    std::string_view english;
    std::string_view russian;
};

// The first rule one of whose keywords the question holds answers it.
constexpr std::array kRules{
    Reply{{"hello", "hey", "привет"},
          "Hello! I am the Zelta assistant.",
          "Привет! Я ассистент Zelta."},
    Reply{{"order", "product", "заказ"},
          "Orders and listings live in the Marketplace: open it from the menu to list a product, "
          "follow an order or open its chat.",
          "Заказы и товары находятся в Маркетплейсе: откройте его из меню, чтобы разместить товар, "
          "следить за заказом или открыть его чат."},
    Reply{{"job", "contract", "работ"},
          "Jobs and contracts are in the Work hub: post a job, apply to one, or fund and follow a "
          "contract there.",
          "Вакансии и контракты находятся в разделе «Работа»: там можно разместить вакансию, "
          "откликнуться или вести контракт."},
};

constexpr std::string_view kCapabilitiesEnglish =
    "I can point you to the right place: chats, groups and channels, the Marketplace for "
    "products and orders, the Work hub for jobs and contracts, and the Wallet for Credits. "
    "Ask me about any of them.";
constexpr std::string_view kCapabilitiesRussian =
    "Я подскажу, где что находится: чаты, группы и каналы, Маркетплейс для товаров и заказов, "
    "раздел «Работа» для вакансий и контрактов и Кошелёк для Credits. Спросите о любом из них.";

// Cyrillic letters are two-byte UTF-8 sequences led by 0xD0 or 0xD1.
bool written_in_cyrillic(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A single such byte is enough, so one Cyrillic word makes the whole reply Russian, even
        // when the keyword that matched is English.
        if (byte == 0xD0 || byte == 0xD1) {
            return true;
        }
    }
    return false;
}

}  // namespace

// For example, "Hey, my order?" contains "hey", so the first rule answers and the order rule is
// never tried. The reply is the English greeting, one space, and then the English capabilities
// text.
std::string assistant_reply(std::string_view question) {
    const bool russian = written_in_cyrillic(question);
    const std::string lowered = net::to_lower(question);
    std::string answer;
    for (const auto& rule : kRules) {
        for (const auto keyword : rule.keywords) {
            if (lowered.find(keyword) != std::string::npos) {
                // The break exits only the keyword loop; the non-empty answer then stops the rule
                // loop.
                answer = russian ? rule.russian : rule.english;
                break;
            }
        }
        if (!answer.empty()) {
            break;
        }
    }
    // When no keyword matched, the reply is only the capabilities text, with no leading space.
    if (!answer.empty()) {
        answer += ' ';
    }
    answer += russian ? kCapabilitiesRussian : kCapabilitiesEnglish;
    return answer;
}

}  // namespace zelta::chats
