#include "ocr/TesseractRecognizer.h"

#include "ReadingOrderLayout.h"
#include "UnicodeText.h"
#include "ocr/LineAssembly.h"
#include "ocr/LineGeometry.h"
#include "ocr/ReverseVideoBars.h"
#include "ocr/StripSplitter.h"
#include "speech/LanguageTag.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/capi.h>

#include <QLibrary>

#include <algorithm>

namespace sayloft {

// The Tesseract, Leptonica and OpenMP functions that recognition calls, resolved from the system's
// Tesseract library (which brings the other two) when recognition is first needed: Tesseract and
// the ninety libraries it depends on would otherwise be loaded, and their symbols bound, at every
// start of the program, which may never recognise anything.
struct TesseractRecognizer::Library
{
    QLibrary library { QStringLiteral("tesseract"), 5 };
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit4) init = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIGetAvailableLanguagesAsVector) availableLanguages = nullptr;
    decltype(&TessDeleteTextArray) deleteTextArray = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetImage2) setPix = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessResultIteratorGetPageIterator) pageIterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorConfidence) confidence = nullptr;
    decltype(&TessPageIteratorBegin) begin = nullptr;
    decltype(&TessPageIteratorNext) next = nullptr;
    decltype(&TessPageIteratorIsAtBeginningOf) isAtBeginningOf = nullptr;
    decltype(&TessPageIteratorIsAtFinalElement) isAtFinalElement = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessPageIteratorBaseline) baseline = nullptr;
    decltype(&TessPageIteratorOrientation) orientation = nullptr;
    decltype(&TessPageIteratorBlockType) blockType = nullptr;
    decltype(&::pixCreate) createPix = nullptr;
    decltype(&::pixDestroy) destroyPix = nullptr;
    decltype(&::pixGetData) pixData = nullptr;
    decltype(&::pixGetWpl) pixWordsPerLine = nullptr;
    decltype(&::pixScaleColor2xLI) scalePixTwice = nullptr;
    decltype(&::pixScaleColorLI) scalePix = nullptr;
    decltype(&omp_set_max_active_levels) setMaxActiveLevels = nullptr;

    // Loads the library and resolves every function; why it could not, or nothing.
    std::optional<std::string> load()
    {
        if (!library.load())
            return "Tesseract cannot be loaded: " + library.errorString().toStdString();
        std::string missing;
        auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            if (!function)
                missing += (missing.empty() ? "" : ", ") + std::string(name);
        };
        resolve(create, "TessBaseAPICreate");
        resolve(destroy, "TessBaseAPIDelete");
        resolve(init, "TessBaseAPIInit4");
        resolve(end, "TessBaseAPIEnd");
        resolve(availableLanguages, "TessBaseAPIGetAvailableLanguagesAsVector");
        resolve(deleteTextArray, "TessDeleteTextArray");
        resolve(deleteText, "TessDeleteText");
        resolve(setPageSegMode, "TessBaseAPISetPageSegMode");
        resolve(setVariable, "TessBaseAPISetVariable");
        resolve(setImage, "TessBaseAPISetImage");
        resolve(setPix, "TessBaseAPISetImage2");
        resolve(setSourceResolution, "TessBaseAPISetSourceResolution");
        resolve(recognize, "TessBaseAPIRecognize");
        resolve(clear, "TessBaseAPIClear");
        resolve(iterator, "TessBaseAPIGetIterator");
        resolve(deleteIterator, "TessResultIteratorDelete");
        resolve(pageIterator, "TessResultIteratorGetPageIterator");
        resolve(text, "TessResultIteratorGetUTF8Text");
        resolve(confidence, "TessResultIteratorConfidence");
        resolve(begin, "TessPageIteratorBegin");
        resolve(next, "TessPageIteratorNext");
        resolve(isAtBeginningOf, "TessPageIteratorIsAtBeginningOf");
        resolve(isAtFinalElement, "TessPageIteratorIsAtFinalElement");
        resolve(boundingBox, "TessPageIteratorBoundingBox");
        resolve(baseline, "TessPageIteratorBaseline");
        resolve(orientation, "TessPageIteratorOrientation");
        resolve(blockType, "TessPageIteratorBlockType");
        // Leptonica and OpenMP are Tesseract's own dependencies, found through it.
        resolve(createPix, "pixCreate");
        resolve(destroyPix, "pixDestroy");
        resolve(pixData, "pixGetData");
        resolve(pixWordsPerLine, "pixGetWpl");
        resolve(scalePixTwice, "pixScaleColor2xLI");
        resolve(scalePix, "pixScaleColorLI");
        resolve(setMaxActiveLevels, "omp_set_max_active_levels");
        if (!missing.empty())
            return "Tesseract lacks the functions " + missing;
        return std::nullopt;
    }
};

namespace {

// Our language identifiers and Tesseract's codes for the same language, in the order
// supportedLanguages() lists them.
struct LanguageName
{
    const char* identifier;
    const char* tesseract;
};
constexpr LanguageName kLanguages[] = {
    { "en-US", "eng" },
    { "fr-FR", "fra" },
    { "it-IT", "ita" },
    { "de-DE", "deu" },
    { "es-ES", "spa" },
    { "pt-BR", "por" },
    { "nl-NL", "nld" },
    { "sv-SE", "swe" },
    { "da-DK", "dan" },
    { "nb-NO", "nor" },
    { "fi-FI", "fin" },
    { "pl-PL", "pol" },
    { "cs-CZ", "ces" },
    { "hu-HU", "hun" },
    { "ro-RO", "ron" },
    { "tr-TR", "tur" },
    { "ru-RU", "rus" },
    { "uk-UA", "ukr" },
    { "el-GR", "ell" },
    { "ar-SA", "ara" },
    { "he-IL", "heb" },
    { "zh-Hans", "chi_sim" },
    { "zh-Hant", "chi_tra" },
    { "ja-JP", "jpn" },
    { "ko-KR", "kor" },
    { "th-TH", "tha" },
    { "vi-VT", "vie" },
    { "id-ID", "ind" },
};

RgbaImage inverted(const RgbaImage& image)
{
    RgbaImage out = image;
    ReverseVideoBars::invertPixels(out.bytes.data(), out.bytes.size() / 4);
    return out;
}

// A blank between two words wider than this many line heights is a gutter between two columns;
// the reading order takes the same width for a gutter.
constexpr double kGutterLineHeights = 1.5;
// U+2022 BULLET in UTF-8.
constexpr const char* kBullet = "\xE2\x80\xA2";

// Text whose x-height is below this many pixels is small: Tesseract misreads its figures, runs
// words together and drops full stops. It is recognised on an image kSmallTextScale times as large,
// which costs about half as much time again.
constexpr int kSmallXHeight = 8;
constexpr int kSmallTextScale = 2;

// The usual x-height of the text in an image, in rows, before any recognition: each run of rows
// with ink is a line of text, and its x-height band is the rows with at least half the ink of its
// most inked row (ascenders and descenders hold far fewer strokes). The median over the lines;
// nothing for an image without ink.
std::optional<int> typicalXHeight(const RgbaImage& image)
{
    const std::vector<std::uint32_t> ink = StripSplitter::inkPerRow(image);
    std::vector<int> runs;
    std::size_t start = 0;
    for (std::size_t y = 0; y <= ink.size(); ++y) {
        if (y < ink.size() && ink[y] > 0)
            continue;
        if (y > start) {
            const std::uint32_t most
                = *std::max_element(ink.begin() + std::ptrdiff_t(start), ink.begin() + std::ptrdiff_t(y));
            runs.push_back(int(std::count_if(ink.begin() + std::ptrdiff_t(start), ink.begin() + std::ptrdiff_t(y),
                [&](std::uint32_t v) { return 2 * v >= most; })));
        }
        start = y + 1;
    }
    if (runs.empty())
        return std::nullopt;
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

struct PixDeleter
{
    decltype(&::pixDestroy) destroy = nullptr;
    void operator()(Pix* pix) const { destroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The image `factor` times as wide and high, through linear interpolation.
PixPtr scaledPix(const TesseractRecognizer::Library& lib, const RgbaImage& image, int factor)
{
    const PixDeleter deleter { lib.destroyPix };
    PixPtr pix(lib.createPix(image.width, image.height, 32), deleter);
    if (!pix)
        return PixPtr(nullptr, deleter);
    l_uint32* data = lib.pixData(pix.get());
    const int wordsPerLine = lib.pixWordsPerLine(pix.get());
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.bytes.data() + std::size_t(y) * std::size_t(image.width) * 4;
        l_uint32* out = data + std::size_t(y) * std::size_t(wordsPerLine);
        for (int x = 0; x < image.width; ++x, in += 4) {
            out[x] = l_uint32(in[0]) << L_RED_SHIFT | l_uint32(in[1]) << L_GREEN_SHIFT | l_uint32(in[2]) << L_BLUE_SHIFT
                | l_uint32(in[3]) << L_ALPHA_SHIFT;
        }
    }
    return PixPtr(
        factor == 2 ? lib.scalePixTwice(pix.get()) : lib.scalePix(pix.get(), float(factor), float(factor)), deleter);
}

// Maps the recogniser's boxes, made on an image `factor` times as large, back onto the image's own
// pixels: every box is widened to the whole pixels it touches.
struct Scale
{
    int factor = 1;
    int down(int v) const { return v >= 0 ? v / factor : -((-v + factor - 1) / factor); }
    int up(int v) const { return -down(-v); }
    ImageBox box(int left, int top, int right, int bottom) const
    {
        const int l = down(left);
        const int t = down(top);
        return { double(l), double(t), double(up(right) - l), double(up(bottom) - t) };
    }
    int row(int v) const { return down(v + factor / 2); }
};

bool hasLowercase(const std::vector<LineAssembly::Word>& words)
{
    return std::any_of(words.begin(), words.end(), [](const LineAssembly::Word& word) {
        return std::any_of(word.glyphs.begin(), word.glyphs.end(), [](const LineAssembly::Glyph& glyph) {
            return Unicode::containsAny(Unicode::fromUtf8(glyph.utf8), Unicode::isLowercase);
        });
    });
}

// The words of the line under the iterator and their glyphs, with their boxes. Leaves the iterator on the line's last
// glyph.
std::vector<LineAssembly::Word> wordsOfLine(
    const TesseractRecognizer::Library& lib, TessResultIterator* it, const Scale& scale)
{
    TessPageIterator* page = lib.pageIterator(it);
    std::vector<LineAssembly::Word> words;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    do {
        const std::unique_ptr<char, decltype(lib.deleteText)> symbol(
            lib.text(it, tesseract::RIL_SYMBOL), lib.deleteText);
        if (!symbol)
            continue;
        if (words.empty() || lib.isAtBeginningOf(page, tesseract::RIL_WORD)) {
            LineAssembly::Word word;
            if (lib.boundingBox(page, tesseract::RIL_WORD, &left, &top, &right, &bottom))
                word.box = scale.box(left, top, right, bottom);
            words.push_back(std::move(word));
        }
        LineAssembly::Glyph glyph;
        glyph.utf8 = symbol.get();
        if (lib.boundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
            glyph.box = scale.box(left, top, right, bottom);
        words.back().glyphs.push_back(std::move(glyph));
    } while (!lib.isAtFinalElement(page, tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL)
        && lib.next(page, tesseract::RIL_SYMBOL));
    return words;
}

// A blank inside a word is a word space that the recogniser missed (at small sizes it runs figures
// and words together: "9to6") when it is at least this many x-heights wide ...
constexpr double kMissedSpaceXHeights = 0.45;
// ... and at least this share of the word spaces that it did find on the line (their median). A
// monospaced font centres narrow glyphs (a full stop, an r, a j) in cells as wide as any other,
// which leaves blanks of more than half an x-height inside its words ("harbours ." and "jou rnal"
// otherwise), but no more than half its word spaces, which are a whole empty cell wide.
constexpr double kMissedSpaceShare = 0.6;

// Whether a glyph is one decimal figure. A blank between two figures is never taken for a missed
// word space: figures stand in cells as wide as the widest of them, so a 1 leaves a blank as wide
// as a word space beside it, and the groups of a long number may be set apart by a thin space.
bool isFigure(const LineAssembly::Glyph& glyph)
{
    return glyph.utf8.size() == 1 && glyph.utf8[0] >= '0' && glyph.utf8[0] <= '9';
}

// Measures the blanks between the glyphs of one line on the image's own pixels, over all the rows of
// the line's ink, so that the bar of a T still covers the blank beneath it.
struct LineBlanks
{
    const RgbaImage& pixels;
    LineGeometry::Ink ink;
    double top = 0;
    double bottom = 0;

    // The blank between two glyphs: the widest run of ink-free columns between their middles. The
    // recogniser's glyph boxes are estimates that may overlap or leave a gap where the ink has
    // none, so only the pixels tell a blank. 0 when either glyph has no box.
    double between(const LineAssembly::Glyph& left, const LineAssembly::Glyph& right) const
    {
        if (!left.box || !right.box)
            return 0;
        const double from = left.box->x + left.box->width / 2;
        const double to = right.box->x + right.box->width / 2;
        if (to <= from)
            return 0;
        return LineGeometry::widestBlank(pixels, ImageBox { from, top, to - from, bottom - top }, ink);
    }
};

// The words with every missed word space (see kMissedSpaceXHeights) made a word boundary. Blanks
// of `gutter` pixels or more between words are gaps between columns, not word spaces. A word that
// is cut gets its glyphs' left and right edges and keeps its rows.
void splitAtMissedSpaces(std::vector<LineAssembly::Word>& words, const LineBlanks& band, double xHeight, double gutter)
{
    std::vector<double> spaces;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i - 1].glyphs.empty() || words[i].glyphs.empty())
            continue;
        const double space = band.between(words[i - 1].glyphs.back(), words[i].glyphs.front());
        if (space < gutter)
            spaces.push_back(space);
    }
    double minGap = kMissedSpaceXHeights * xHeight;
    if (!spaces.empty())
        minGap = std::max(minGap, kMissedSpaceShare * median(spaces));

    std::vector<LineAssembly::Word> out;
    for (LineAssembly::Word& word : words) {
        std::size_t start = 0;
        for (std::size_t i = 1; i <= word.glyphs.size(); ++i) {
            const bool cut = i < word.glyphs.size() && word.box
                && !(isFigure(word.glyphs[i - 1]) && isFigure(word.glyphs[i]))
                && band.between(word.glyphs[i - 1], word.glyphs[i]) >= minGap;
            if (i < word.glyphs.size() && !cut)
                continue;
            if (start == 0 && i == word.glyphs.size()) {
                out.push_back(std::move(word));
                break;
            }
            LineAssembly::Word piece;
            piece.glyphs.assign(std::make_move_iterator(word.glyphs.begin() + std::ptrdiff_t(start)),
                std::make_move_iterator(word.glyphs.begin() + std::ptrdiff_t(i)));
            const std::optional<ImageBox>& first = piece.glyphs.front().box;
            const std::optional<ImageBox>& last = piece.glyphs.back().box;
            const double left = first ? first->x : word.box->x;
            const double right = last ? last->x + last->width : word.box->x + word.box->width;
            piece.box = ImageBox { left, word.box->y, right - left, word.box->height };
            out.push_back(std::move(piece));
            start = i;
        }
    }
    words = std::move(out);
}

// Whether the text under the iterator runs in upright horizontal lines. Screen text does; what
// Tesseract takes for vertical or turned text on a screen is a column of marks, such as the filler
// lines a pager shows below the end of a file, which come out as "ee eve".
bool isHorizontal(const TesseractRecognizer::Library& lib, TessPageIterator* page)
{
    TessOrientation orientation = tesseract::ORIENTATION_PAGE_UP;
    TessWritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
    TessTextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
    float deskew = 0;
    lib.orientation(page, &orientation, &direction, &order, &deskew);
    return orientation == tesseract::ORIENTATION_PAGE_UP && lib.blockType(page) != tesseract::PT_VERTICAL_TEXT;
}

// The line box of a line whose ink the recogniser boxed with `inkBox`: its rows run from the
// ascender line to the descender line of its font, measured on the pixels from the baseline and
// the x-height. Keeps the ink box when the line has no baseline or no measurable letters. Also
// settles the words: a mark wholly below the baseline (the dot of an i on the line below, taken
// into this one) is left out, a bullet that opens the line, which the recogniser's alphabet
// may lack, becomes "•", and a dropped full stop at its end and missed word spaces are put back.
ImageBox measureLine(const RgbaImage& pixels, const ImageBox& inkBox, std::optional<int> baseline,
    std::vector<LineAssembly::Word>& words)
{
    if (!baseline)
        return inkBox;
    if (words.size() > 1) {
        std::erase_if(words, [&](const LineAssembly::Word& word) { return word.box && word.box->y >= *baseline; });
    }
    if (words.empty())
        return inkBox;
    const LineGeometry::Ink ink = LineGeometry::inkIn(pixels, inkBox);
    const std::optional<int> height = LineGeometry::bodyHeight(pixels, inkBox, *baseline, ink);
    if (!height)
        return inkBox;
    const auto letters
        = hasLowercase(words) ? LineGeometry::LetterCase::Lowercase : LineGeometry::LetterCase::CapitalsOnly;
    const double xHeight = LineGeometry::xHeightOf(*height, letters);
    // A bullet is a word of one glyph, followed by more words.
    LineAssembly::Word& first = words.front();
    if (words.size() > 1 && first.glyphs.size() == 1 && first.box
        && LineGeometry::isBullet(pixels, *first.box, *baseline, xHeight, ink)) {
        first.glyphs.front().utf8 = kBullet;
    }
    const ImageBox box = LineGeometry::lineBox(inkBox, *baseline, *height, letters);
    // The recogniser takes a faint full stop at the end of a line for noise. Its glyph boxes are
    // estimates; the ink box ends where the ink does. A terminal wraps a full stop that does not
    // fit on a full row alone onto the row below, where it is no line of its own to the
    // recogniser: it ends this line all the same.
    LineAssembly::Word& last = words.back();
    if (!last.glyphs.empty() && last.glyphs.back().box) {
        const ImageBox& glyph = *last.glyphs.back().box;
        const double right = std::max(glyph.x + glyph.width, inkBox.x + inkBox.width);
        if (const std::optional<ImageBox> dot
            = LineGeometry::trailingFullStop(pixels, right, *baseline, xHeight, ink)) {
            last.glyphs.push_back(LineAssembly::Glyph { ".", dot });
            if (last.box)
                last.box->width = dot->x + dot->width - last.box->x;
        } else if (last.glyphs.back().utf8 != "."
            && LineGeometry::wrappedFullStop(pixels, inkBox, *baseline, box.height, xHeight, ink)) {
            // Boxed where it would have stood at the end of the line, so that the line keeps its rows.
            last.glyphs.push_back(LineAssembly::Glyph { ".", ImageBox { right, glyph.y, 1, glyph.height } });
        }
    }
    splitAtMissedSpaces(words, LineBlanks { pixels, ink, inkBox.y, inkBox.y + inkBox.height }, xHeight,
        kGutterLineHeights * box.height);
    return box;
}

} // namespace

// One Tesseract engine, used only by the thread that made it.
struct TesseractRecognizer::Engine
{
    explicit Engine(const Library& library)
        : lib(library)
        , api(library.create())
    {
    }
    ~Engine() { lib.destroy(api); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Library& lib;
    TessBaseAPI* api;
    std::string languages; // "eng+fra" as initialised; empty before the first Init
    bool ready = false;

    bool init(const std::string& dataPath, const std::string& wanted)
    {
        if (ready && languages == wanted)
            return true;
        lib.end(api);
        // Recognition reports what it sees, with no dictionary pulling words toward known ones.
        // Tesseract's own remarks ("Detected 45 diacritics") go nowhere: they would otherwise reach
        // the terminal that started Sayloft, which shows only what the user should act on.
        std::string names[] = { "load_system_dawg", "load_freq_dawg", "debug_file" };
        std::string values[] = { "0", "0", "/dev/null" };
        char* nameList[] = { names[0].data(), names[1].data(), names[2].data() };
        char* valueList[] = { values[0].data(), values[1].data(), values[2].data() };
        const char* path = dataPath.empty() ? nullptr : dataPath.c_str();
        for (const TessOcrEngineMode mode : { tesseract::OEM_LSTM_ONLY, tesseract::OEM_DEFAULT }) {
            ready = lib.init(api, path, wanted.c_str(), mode, nullptr, 0, nameList, valueList, std::size(names), false)
                == 0;
            if (ready)
                break;
        }
        languages = ready ? wanted : std::string {};
        return ready;
    }
};

TesseractRecognizer::TesseractRecognizer(std::string dataPath)
    : m_dataPath(std::move(dataPath))
{
}

TesseractRecognizer::~TesseractRecognizer() = default;

std::variant<TesseractRecognizer::Engine*, std::string> TesseractRecognizer::engineForThisThread()
{
    std::lock_guard lock(m_mutex);
    if (!m_library) {
        auto library = std::make_unique<Library>();
        if (std::optional<std::string> error = library->load())
            return *error;
        m_library = std::move(library);
    }
    // Tesseract's OpenMP regions would each start a team of threads that spin while they wait for
    // one another: they compete with our own worker threads, and on a busy computer a recognition
    // takes forty times as long. Zero active levels keeps every parallel region of this thread on the
    // thread itself. The setting belongs to the calling thread alone, so it is made on every call: a
    // thread that recognises may be new, or a new thread may reuse a finished one's id and find its
    // engine made. It is set in the running process and not through the environment, which every
    // program we start would inherit (and which libgomp reads only once, when it loads).
    m_library->setMaxActiveLevels(0);
    std::unique_ptr<Engine>& engine = m_engines[std::this_thread::get_id()];
    if (!engine)
        engine = std::make_unique<Engine>(*m_library);
    return engine.get();
}

std::vector<std::string> TesseractRecognizer::installedLanguages()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_installed)
            return *m_installed;
    }
    std::vector<std::string> installed;
    const std::variant<Engine*, std::string> engineOrError = engineForThisThread();
    Engine* const* engine = std::get_if<Engine*>(&engineOrError);
    if (engine && ((*engine)->ready || (*engine)->init(m_dataPath, "eng") || (*engine)->init(m_dataPath, "osd"))) {
        const Library& lib = (*engine)->lib;
        if (char** names = lib.availableLanguages((*engine)->api)) {
            for (char** name = names; *name; ++name) {
                if (std::string_view(*name) != "osd")
                    installed.emplace_back(*name);
            }
            lib.deleteTextArray(names);
        }
    }
    std::lock_guard lock(m_mutex);
    m_installed = installed;
    return installed;
}

std::optional<TesseractRecognizer::Language> TesseractRecognizer::languageFor(std::string_view tag)
{
    for (const LanguageName& name : kLanguages) {
        if (LanguageTag::same(tag, name.identifier))
            return Language { name.identifier, name.tesseract };
    }
    const std::string primary = LanguageTag::primary(tag);
    for (const LanguageName& name : kLanguages) {
        if (!primary.empty() && LanguageTag::primary(name.identifier) == primary)
            return Language { name.identifier, name.tesseract };
    }
    return std::nullopt;
}

std::vector<std::string> TesseractRecognizer::supportedLanguages(RecognitionLevel)
{
    const std::vector<std::string> installed = installedLanguages();
    std::vector<std::string> supported;
    for (const LanguageName& name : kLanguages) {
        if (std::find(installed.begin(), installed.end(), name.tesseract) != installed.end())
            supported.emplace_back(name.identifier);
    }
    return supported;
}

std::optional<std::string> TesseractRecognizer::languagesFor(const RecognitionRequest& request)
{
    const std::vector<std::string> installed = installedLanguages();
    std::string languages;
    for (const std::string& identifier : request.languages) {
        for (const LanguageName& name : kLanguages) {
            if (identifier == name.identifier
                && std::find(installed.begin(), installed.end(), name.tesseract) != installed.end()) {
                languages += (languages.empty() ? "" : "+") + std::string(name.tesseract);
            }
        }
    }
    if (!languages.empty())
        return languages;
    // No language asked for (or none installed): English, the language most screen text is in.
    if (std::find(installed.begin(), installed.end(), "eng") != installed.end())
        return std::string("eng");
    if (!installed.empty())
        return installed.front();
    return std::nullopt;
}

void TesseractRecognizer::prepare(const RecognitionRequest& request)
{
    const std::variant<Engine*, std::string> engineOrError = engineForThisThread();
    Engine* const* engine = std::get_if<Engine*>(&engineOrError);
    if (!engine)
        return;
    if (const std::optional<std::string> languages = languagesFor(request))
        (*engine)->init(m_dataPath, *languages);
}

std::variant<std::vector<RecognizedLine>, std::string> TesseractRecognizer::recognize(
    const RgbaImage& image, const RecognitionRequest& request)
{
    if (!image.isConsistent())
        return std::string("the image has no pixels or the wrong number of bytes");
    const std::variant<Engine*, std::string> engineOrError = engineForThisThread();
    if (const std::string* error = std::get_if<std::string>(&engineOrError))
        return *error;
    Engine& engine = *std::get<Engine*>(engineOrError);
    const Library& lib = engine.lib;

    const std::optional<std::string> languages = languagesFor(request);
    if (!languages)
        return std::string("no Tesseract language data is installed");
    if (!engine.init(m_dataPath, *languages))
        return "Tesseract cannot load the languages " + *languages;

    // Both levels run full page layout analysis on a page, so that columns, sidebars and captions
    // come out as separate lines; a block is taken as lines of one column, whatever their size.
    // Accurate recognition also lets Tesseract try each doubtful line again with its colours
    // inverted (light text on dark panels); fast recognition skips that second pass. Both invert
    // the whole image once when it is mostly dark, which Tesseract reads better and sooner than
    // line by line.
    TessBaseAPI* api = engine.api;
    lib.setPageSegMode(api, request.layout == TextLayout::Block ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    const bool accurate = request.level == RecognitionLevel::Accurate;
    lib.setVariable(api, "tessedit_do_invert", accurate ? "1" : "0");

    RgbaImage darkInverted;
    const RgbaImage* source = &image;
    if (isMostlyDark(image)) {
        darkInverted = inverted(image);
        source = &darkInverted;
    }
    std::optional<RgbaImage> barsInverted = ReverseVideoBars::withBarsInverted(*source);
    if (barsInverted)
        source = &*barsInverted;
    // Small text is recognised on an enlarged image; every box comes back in this image's pixels.
    Scale scale;
    PixPtr enlarged(nullptr, PixDeleter { lib.destroyPix });
    if (const std::optional<int> xHeight = typicalXHeight(*source); xHeight && *xHeight < kSmallXHeight) {
        enlarged = scaledPix(lib, *source, kSmallTextScale);
        if (enlarged)
            scale.factor = kSmallTextScale;
    }
    if (enlarged)
        lib.setPix(api, enlarged.get());
    else
        lib.setImage(api, source->bytes.data(), source->width, source->height, 4, source->width * 4);
    // Screen text has no physical resolution; a nominal screen resolution keeps Tesseract from
    // guessing one from the image size.
    lib.setSourceResolution(api, 96);
    if (lib.recognize(api, nullptr) != 0) {
        lib.clear(api);
        return std::string("Tesseract could not recognise the image");
    }

    std::vector<RecognizedLine> lines;
    const std::unique_ptr<TessResultIterator, decltype(lib.deleteIterator)> it(lib.iterator(api), lib.deleteIterator);
    if (it) {
        TessPageIterator* page = lib.pageIterator(it.get());
        lib.begin(page);
        do {
            if (!isHorizontal(lib, page))
                continue;
            // An empty line has no box.
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (!lib.boundingBox(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            const ImageBox inkBox = scale.box(left, top, right, bottom);
            const float confidence = lib.confidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f;
            // Screen text is level, so the baseline's two ends lie on one row (the first below the
            // letters); their middle serves for a slightly tilted one.
            std::optional<int> baseline;
            if (lib.baseline(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                baseline = scale.row((top + bottom + 1) / 2);

            std::vector<LineAssembly::Word> words = wordsOfLine(lib, it.get(), scale);
            if (words.empty())
                continue;
            const ImageBox lineBox = measureLine(*source, inkBox, baseline, words);
            if (words.empty())
                continue;
            for (RecognizedLine& line :
                LineAssembly::assemble(words, lineBox, confidence, kGutterLineHeights * lineBox.height)) {
                lines.push_back(std::move(line));
            }
        } while (lib.next(page, tesseract::RIL_TEXTLINE));
    }
    lib.clear(api);
    return lines;
}

} // namespace sayloft
