/*
 * Lays out a form section as an optional header, a card of rows and an optional footer, stacked
 * vertically. The private Card adds rows to its own layout, keeps guarded pointers to them, and
 * paints a rounded surface with a one-pixel rule centred in each gap between visible rows. The
 * header and the footer are hidden while their text is empty.
 */
#include "ui/FormSection.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace sayloft {
namespace {

constexpr int kRowInset = 12; // left and right, inside the card
constexpr int kRowPadding = 8; // above and below each row
constexpr qreal kRadius = 8.0;

} // namespace

// The card: rows in a column with a hairline in the middle of each gap.
class FormSection::Card final : public QWidget
{
public:
    explicit Card(QWidget* parent)
        : QWidget(parent)
        , m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(kRowInset, kRowPadding, kRowInset, kRowPadding);
        // A gap of 2 × 8 + 1 = 17 pixels leaves eight pixels above and below a one-pixel rule.
        m_layout->setSpacing(2 * kRowPadding + 1);
    }

    void addRow(QWidget* row)
    {
        m_layout->addWidget(row);
        m_rows.emplace_back(row);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor rule = Theme::color(ThemeColor::Rule, this);
        // The half-pixel inset puts the one-pixel outline on pixel centres, inside the widget's
        // rect.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(rule, 1.0));
        painter.setBrush(Theme::color(ThemeColor::Surface, this));
        painter.drawRoundedRect(card, kRadius, kRadius);

        std::vector<QRect> shown;
        // A QPointer turns null when its row is deleted, so deleted rows are skipped, and hidden
        // rows get no rule.
        for (const QPointer<QWidget>& row : m_rows) {
            if (row && row->isVisible())
                shown.push_back(row->geometry());
        }
        // Sorting by top pairs rows that are neighbours on screen, whatever order they were added
        // in.
        std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        // Antialiasing is turned off so each rule stays one sharp pixel row.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rule);
        for (std::size_t i = 1; i < shown.size(); ++i) {
            // Example: a row ending at y 40 (bottom() + 1 = 41) and the next starting at 58 give y
            // = 49, with eight free pixels on each side.
            const int y = (shown[i - 1].bottom() + 1 + shown[i].top()) / 2;
            painter.drawRect(QRect(kRowInset, y, width() - 2 * kRowInset, 1));
        }
    }

private:
    QVBoxLayout* m_layout;
    std::vector<QPointer<QWidget>> m_rows;
};

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_header = new QLabel(header, this);
    m_header->setObjectName(QStringLiteral("headerLabel"));
    m_header->setTextFormat(Qt::PlainText);
    m_header->setFont(TextStyles::font(TextStyle::Headline));
    m_header->setContentsMargins(2, 0, 2, 0);
    // An empty header is hidden, so the card starts at the top with no blank line.
    m_header->setVisible(!header.isEmpty());
    layout->addWidget(m_header);

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("cardWidget"));
    layout->addWidget(m_card);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("footerLabel"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setWordWrap(true);
    m_footer->setFont(TextStyles::font(TextStyle::Caption));
    // The palette's placeholder colour is the theme's textSecondary in either appearance.
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    m_footer->setContentsMargins(2, 0, 2, 0);
    m_footer->hide();
    layout->addWidget(m_footer);
}

void FormSection::addRow(QWidget* row)
{
    m_card->addRow(row);
}

void FormSection::setFooter(const QString& footer)
{
    m_footer->setText(footer);
    // The footer takes up space only while it has text.
    m_footer->setVisible(!footer.isEmpty());
}

} // namespace sayloft
