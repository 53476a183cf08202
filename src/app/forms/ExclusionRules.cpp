#include "forms/ExclusionRules.h"

#include <algorithm>

namespace sayloft::ExclusionRules {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString trimmed(const QString& typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlank(typed[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(typed[end - 1])) {
        --end;
    }
    return typed.mid(begin, end - begin);
}

std::optional<std::vector<std::string>> added(const std::vector<std::string>& list, const QString& typed)
{
    const QString id = trimmed(typed);
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return chosen(list, id.toStdString());
}

std::optional<std::vector<std::string>> chosen(const std::vector<std::string>& list, const std::string& id)
{
    if (id.empty() || std::find(list.begin(), list.end(), id) != list.end()) {
        return std::nullopt;
    }
    std::vector<std::string> result = list;
    result.push_back(id);
    return result;
}

std::vector<std::string> removed(const std::vector<std::string>& list, const std::string& id)
{
    std::vector<std::string> result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result), [&id](const std::string& entry) {
        return entry != id;
    });
    return result;
}

} // namespace sayloft::ExclusionRules
