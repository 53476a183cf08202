#pragma once

#include "Json.h"
#include "ReadingOrderLayout.h"
#include "RecognitionRecords.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sayloft::test {

// Recognised lines for the reading-order and highlight tests, made in code or read from
// tests/fixtures/ocr. Word boxes are laid out as if every UTF-16 unit of the line were equally
// wide, so a word's box follows from its place in the text.

// The words of a text split at spaces, with ranges counted in the text as given (leading blanks included).
inline std::vector<OCRWord> evenlySpacedWords(const std::u16string& text, const ScreenRect& box)
{
    std::vector<OCRWord> words;
    if (text.empty()) {
        return words;
    }
    const double unit = box.width() / static_cast<double>(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != u' ') {
            ++i;
        }
        const auto location = static_cast<std::int64_t>(start);
        const auto length = static_cast<std::int64_t>(i - start);
        words.push_back({ text.substr(start, i - start),
            ScreenRect(box.minX() + unit * static_cast<double>(start), box.minY(), unit * static_cast<double>(length),
                box.height()),
            { location, length } });
    }
    return words;
}

enum class Words { EvenlySpaced, None };

inline OCRLine recognisedLine(
    const std::u16string& text, const ScreenRect& box, float confidence = 0.95f, Words words = Words::EvenlySpaced)
{
    return { text, box, confidence, words == Words::None ? std::vector<OCRWord> {} : evenlySpacedWords(text, box) };
}

// An engine line (already trimmed) with evenly spaced words.
inline ReadingOrderEngine::Line engineLine(
    const std::u16string& text, const ScreenRect& box, float confidence = 0.95f, Words words = Words::EvenlySpaced)
{
    OCRLine line = recognisedLine(text, box, confidence, words);
    return { line.text, line.rect, line.confidence, line.words };
}

// Reads tests/fixtures/ocr/<name>.json: {"lines": [{"text", "box": [x, y, w, h], "confidence"?,
// "words"?}]}. A missing "confidence" is 0.95; "words": false gives a line without word boxes.
inline std::vector<OCRLine> loadRecognisedLines(const std::string& name)
{
    std::ifstream file(fixturePath("ocr/" + name + ".json"));
    std::stringstream content;
    content << file.rdbuf();
    const auto json = Json::parse(content.str());
    if (!json || !json->contains("lines")) {
        throw std::runtime_error("unreadable fixture " + name);
    }
    std::vector<OCRLine> lines;
    for (const auto& entry : json->at("lines")) {
        const auto& box = entry.at("box");
        const ScreenRect rect(
            box.at(0).get<double>(), box.at(1).get<double>(), box.at(2).get<double>(), box.at(3).get<double>());
        const auto confidence = static_cast<float>(Json::number(entry, "confidence").value_or(0.95));
        const bool withWords = Json::boolean(entry, "words").value_or(true);
        lines.push_back(recognisedLine(Unicode::fromUtf8(entry.at("text").get<std::string>()), rect, confidence,
            withWords ? Words::EvenlySpaced : Words::None));
    }
    return lines;
}

} // namespace sayloft::test
