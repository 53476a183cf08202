/*
 * Prunes non-finite numbers and dates from a value, recursively, and reads any stored value
 * leniently as a boolean.
 */
#include "defaults/DefaultsValue.h"

#include <cmath>

namespace sayloft {

std::optional<DefaultsValue> storableDefaultsValue(const DefaultsValue& value)
{
    if (const auto* number = value.get<double>()) {
        return std::isfinite(*number) ? std::optional<DefaultsValue>(value) : std::nullopt;
    }
    if (const auto* date = value.get<DefaultsDate>()) {
        return std::isfinite(date->referenceSeconds) ? std::optional<DefaultsValue>(value) : std::nullopt;
    }
    // Filtering recurses element by element, so [1.0, NaN, [inf]] keeps 1.0 and an empty inner
    // array; a container is always kept, even when emptied.
    if (const auto* array = value.get<DefaultsArray>()) {
        DefaultsArray kept;
        kept.reserve(array->size());
        for (const auto& element : *array) {
            if (auto storable = storableDefaultsValue(element)) {
                kept.push_back(std::move(*storable));
            }
        }
        return DefaultsValue(std::move(kept));
    }
    if (const auto* dictionary = value.get<DefaultsDictionary>()) {
        DefaultsDictionary kept;
        for (const auto& [key, element] : *dictionary) {
            if (auto storable = storableDefaultsValue(element)) {
                kept.emplace(key, std::move(*storable));
            }
        }
        return DefaultsValue(std::move(kept));
    }
    // Booleans, whole numbers, text and bytes have no non-finite form and pass unchanged.
    return value;
}

bool plainBoolean(const std::optional<DefaultsValue>& value)
{
    if (!value) {
        return false;
    }
    if (const auto* flag = value->get<bool>()) {
        return *flag;
    }
    if (const auto* whole = value->get<std::int64_t>()) {
        return *whole != 0;
    }
    if (const auto* number = value->get<double>()) {
        return *number != 0.0;
    }
    if (const auto* text = value->get<std::string>()) {
        // Leading white space is skipped and all-blank text is false; "  yes" or "7" is true,
        // while "0" or "no" is false.
        const auto start = text->find_first_not_of(" \t\n\v\f\r");
        if (start == std::string::npos) {
            return false;
        }
        const char first = (*text)[start];
        return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
    }
    // Bytes, dates, arrays and dictionaries are never true.
    return false;
}

} // namespace sayloft
