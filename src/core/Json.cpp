#include "Json.h"

#include "UnicodeText.h"

#include <cmath>

namespace sayloft::Json {

namespace {

// The library's own builder of values, which refuses an array or object opened deeper than the
// limit: parsing stops there, so nothing deep is ever built.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json>
{
public:
    DepthLimitedBuilder(nlohmann::json& result, int maxDepth)
        : json_sax_dom_parser(result, /*allow_exceptions=*/false)
        , m_depthLeft(maxDepth)
    {
    }

    bool start_object(std::size_t size) { return m_depthLeft-- > 0 && json_sax_dom_parser::start_object(size); }
    bool end_object()
    {
        ++m_depthLeft;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size) { return m_depthLeft-- > 0 && json_sax_dom_parser::start_array(size); }
    bool end_array()
    {
        ++m_depthLeft;
        return json_sax_dom_parser::end_array();
    }

private:
    int m_depthLeft;
};

} // namespace

std::optional<nlohmann::json> parse(std::string_view text, int maxDepth)
{
    nlohmann::json value;
    DepthLimitedBuilder builder(value, maxDepth);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) {
        return std::nullopt;
    }
    return value;
}

namespace {
const nlohmann::json* field(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

std::optional<std::string> string(const nlohmann::json& object, std::string_view key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::u16string> u16string(const nlohmann::json& object, std::string_view key)
{
    auto text = string(object, key);
    if (!text) {
        return std::nullopt;
    }
    return Unicode::fromUtf8(*text);
}

std::optional<double> number(const nlohmann::json& object, std::string_view key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    const double d = value->get<double>();
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key)
{
    const auto* value = field(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<bool> boolean(const nlohmann::json& object, std::string_view key)
{
    const auto* value = field(object, key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

nlohmann::json fromU16(std::u16string_view text)
{
    return Unicode::toUtf8(text);
}

std::string dump(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace sayloft::Json
