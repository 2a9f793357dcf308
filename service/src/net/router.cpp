/*
 * Router keeps its routes in one vector and matches by scanning all of them. The request path is
 * split and percent-decoded per segment, and each route of equal length is tested segment by
 * segment. Among fitting routes that accept the method, the one whose literal segments sit
 * furthest left wins. Fitting routes that refuse the method are gathered, so a caller can answer
 * 405 with their methods instead of 404.
 */
#include "net/router.h"

#include <algorithm>

#include "net/text.h"
#include "zelta/assert.h"

namespace zelta::net {

namespace {

std::vector<std::string_view> split_path(std::string_view path) {
    // Only one leading slash is removed, so "/health/" keeps an empty last segment and does not
    // fit "/health".
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return split(path, '/');
}

bool is_parameter(std::string_view segment) {
    // Requiring a length above 2 makes "{}" a literal rather than a nameless parameter.
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// How well a route fits, compared position by position: a literal beats a
// parameter at the first position where two candidates differ.
std::vector<bool> literal_mask(const Router::Route& route) {
    // vector<bool> compares lexicographically with true above false, so for "/api/auth/users/me"
    // the mask 1,1,1,1 of the literal route beats the 1,1,1,0 of ".../{id}".
    std::vector<bool> mask;
    mask.reserve(route.segments.size());
    for (const auto& segment : route.segments) {
        mask.push_back(!is_parameter(segment));
    }
    return mask;
}

}  // namespace

void Router::add(http::verb method, std::string_view pattern, Handler handler,
                 RouteOptions options) {
    ZELTA_ASSERT(!pattern.empty() && pattern.front() == '/', "route patterns are absolute paths");
    Route route{method, std::string(pattern), {}, std::move(handler), options};
    for (const auto segment : split_path(pattern)) {
        route.segments.emplace_back(segment);
    }
    const bool duplicate = std::any_of(routes_.begin(), routes_.end(), [&](const Route& existing) {
        return existing.method == method && existing.segments == route.segments;
    });
    ZELTA_ASSERT(!duplicate, "each method and path is registered once");
    routes_.push_back(std::move(route));
}

Router::Match Router::match(http::verb method, std::string_view path) const {
    std::vector<std::string> decoded;
    for (const auto segment : split_path(path)) {
        // Decoding per segment means "%2F" becomes a slash inside one value rather than a new
        // segment.
        auto text = percent_decode(segment, false);
        if (!text) {
            return {};  // a broken escape matches nothing
        }
        decoded.push_back(std::move(*text));
    }

    const auto fits = [&](const Route& route) {
        if (route.segments.size() != decoded.size()) {
            return false;
        }
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            // A parameter takes any non-empty decoded value, so "/api/auth/users/" does not fit
            // "{id}".
            const bool matches = is_parameter(route.segments[i]) ? !decoded[i].empty()
                                                                 : route.segments[i] == decoded[i];
            if (!matches) {
                return false;
            }
        }
        return true;
    };
    const auto accepts = [&](const Route& route) {
        return route.method == method ||
               (method == http::verb::head && route.method == http::verb::get);
    };

    // Among the routes that fit and take the method, the most literal wins;
    // an exact method beats HEAD's fallback to GET.
    const Route* best = nullptr;
    std::vector<bool> bestMask;
    std::vector<http::verb> allowed;
    for (const auto& route : routes_) {
        if (!fits(route)) {
            continue;
        }
        // Every fitting route's method counts towards `allowed`, whether or not it accepts this
        // request.
        if (std::find(allowed.begin(), allowed.end(), route.method) == allowed.end()) {
            allowed.push_back(route.method);
        }
        if (!accepts(route)) {
            continue;
        }
        auto mask = literal_mask(route);
        // On equal masks, a route of the exact method replaces one reached through HEAD's fallback
        // to GET.
        if (best == nullptr || mask > bestMask || (mask == bestMask && route.method == method)) {
            best = &route;
            bestMask = std::move(mask);
        }
    }
    if (allowed.empty()) {
        return {};
    }

    Match result;
    if (best == nullptr) {
        result.kind = Match::Kind::MethodNotAllowed;
        result.allowed = std::move(allowed);
        return result;
    }
    result.kind = Match::Kind::Found;
    // This points into routes_, so it stays valid only while no route is added.
    result.route = best;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto& segment = best->segments[i];
        if (is_parameter(segment)) {
            // The braces are stripped from the name; the value is the decoded segment, moved out.
            result.params.emplace_back(segment.substr(1, segment.size() - 2),
                                       std::move(decoded[i]));
        }
    }
    return result;
}

}  // namespace zelta::net
