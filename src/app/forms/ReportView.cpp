/*
 * Shows the problem report form for one reading and sends that report at most once successfully.
 * The build* helpers each append their part, in screen order, to the column layout made in the
 * constructor. refresh() then sets everything that depends on state: the summary of what is sent,
 * the result line and the send button. send() sets m_sending; answered() then either returns the
 * form to idle with an error message or sets m_sent and schedules the close after kCloseDelay. The
 * request itself runs in ReportDelivery, so it does not depend on the form staying alive.
 */
#include "forms/ReportView.h"

#include "common/Scheduler.h"
#include "forms/ClippedTextBox.h"
#include "forms/ReportText.h"
#include "ui/Format.h"
#include "ui/ProminentButton.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace sayloft {

// Sends one report and hands the answer to its form. Not tied to the form: the request runs to its
// end when the form goes first, and the answer is then dropped.
class ReportDelivery
{
public:
    // The form arrives as a QPointer, which becomes null if the form is destroyed during the
    // await; the answer is then dropped instead of reaching a deleted widget.
    static QCoro::Task<> run(Feedback* feedback, Feedback::ReportBody body, QPointer<ReportView> form)
    {
        // An error message comes back as a value and success as no value, which is how answered()
        // reads it.
        std::optional<std::string> message = co_await feedback->send(std::move(body));
        if (form) {
            form->answered(std::move(message));
        }
    }
};

ReportView::ReportView(LastReading reading, std::function<void()> close, Services services, QWidget* parent)
    : QWidget(parent)
    , m_reading(std::move(reading))
    , m_close(std::move(close))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("reportView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The width is fixed, so the wrapping labels grow only in height.
    setFixedWidth(kWidth);

    // Every build* helper below adds to this layout through layout(), so they must run after it
    // exists; their call order is the order on screen.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    buildHeading();
    buildProblems();
    buildNote();
    buildSentence();
    // Left empty here; refresh() at the end fills it.
    m_whatsSent = wrappingLabel({}, TextStyles::font(TextStyle::Caption), ThemeColor::TextSecondary, this);
    m_whatsSent->setObjectName(QStringLiteral("whatsSentLabel"));
    column->addWidget(m_whatsSent);
    // Coloured by refresh(): primary once sent, the accent for a failure.
    m_resultLabel = new QLabel(this);
    m_resultLabel->setTextFormat(Qt::PlainText);
    m_resultLabel->setWordWrap(true);
    m_resultLabel->setFont(TextStyles::font(TextStyle::Callout));
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    column->addWidget(m_resultLabel);
    buildFooter();
    column->addStretch(1);
    // refresh() reads m_whatsSent, m_resultLabel and m_send, so it can only run once all of them
    // exist.
    refresh();
}

void ReportView::buildHeading()
{
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    QLabel* title = wrappingLabel(
        QStringLiteral("What went wrong?"), TextStyles::font(22, QFont::Bold), ThemeColor::TextPrimary, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    heading->addWidget(title);
    // The reading's date is worded relative to the services' current date, in the default locale.
    const QString when = Format::relative(m_reading.date, m_services.currentDate(), QLocale());
    QLabel* context = wrappingLabel(
        ReportText::context(m_reading, when), TextStyles::font(TextStyle::Callout), ThemeColor::TextSecondary, this);
    context->setObjectName(QStringLiteral("contextLabel"));
    heading->addWidget(context);
    // The cast holds because layout() is the QVBoxLayout made in the constructor.
    static_cast<QVBoxLayout*>(layout())->addLayout(heading);
}

void ReportView::buildProblems()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("problemGroup"));
    group->setAccessibleName(QStringLiteral("Problem"));
    auto* list = new QVBoxLayout(group);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    m_problems = new QButtonGroup(this);
    m_problems->setExclusive(true);
    const auto& problems = Feedback::allProblems();
    for (std::size_t index = 0; index < problems.size(); ++index) {
        auto* choice = new QRadioButton(ReportText::problemLabel(problems[index]), group);
        choice->setObjectName(QStringLiteral("problemRadioButton%1").arg(index));
        choice->setFont(TextStyles::font(TextStyle::Body));
        followThemeColor(choice, ThemeColor::TextPrimary);
        // Each button's id is its index in Feedback::allProblems(), which problem() uses to map a
        // checked button back to a category.
        m_problems->addButton(choice, static_cast<int>(index));
        list->addWidget(choice);
    }
    // The first category is checked from the start, and an exclusive group gives no way to uncheck
    // it by clicking, so a problem is normally chosen.
    m_problems->button(0)->setChecked(true);
    static_cast<QVBoxLayout*>(layout())->addWidget(group);
}

void ReportView::buildNote()
{
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("notePlainTextEdit"));
    m_note->setPlaceholderText(QStringLiteral("Anything else? (optional)"));
    m_note->setFont(TextStyles::font(TextStyle::Body));
    // Tab moves focus out of the note instead of inserting a tab character.
    m_note->setTabChangesFocus(true);
    m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter turns Return in the note into sending and Shift+Return into a new line (see
    // eventFilter()).
    m_note->installEventFilter(this);
    // Each edit resizes the note and redoes the summary, which lists "your note" only when it
    // holds more than white space.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        fitNoteHeight();
        refresh();
    });
    static_cast<QVBoxLayout*>(layout())->addWidget(m_note);
    fitNoteHeight();
}

void ReportView::buildSentence()
{
    // Without a first sentence neither the check box nor the sentence box is made; both pointers
    // stay null, which includesSentence() and refresh() test.
    if (!m_reading.firstSentence) {
        return;
    }
    m_includeSentence = new QCheckBox(QStringLiteral("Include the first sentence it read"), this);
    m_includeSentence->setObjectName(QStringLiteral("includeSentenceCheckBox"));
    m_includeSentence->setFont(TextStyles::font(TextStyle::Body));
    followThemeColor(m_includeSentence, ThemeColor::TextPrimary);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_includeSentence);

    const QString quoted
        = QStringLiteral("\u201C") + QString::fromStdString(*m_reading.firstSentence) + QStringLiteral("\u201D");
    m_sentence = new ClippedTextBox(quoted, TextStyles::font(TextStyle::Callout), ClippedTextBox::Look {}, this);
    m_sentence->setObjectName(QStringLiteral("sentenceBox"));
    static_cast<QVBoxLayout*>(layout())->addWidget(m_sentence);
    // Ticking shows or hides the sentence box and updates the summary, both through refresh().
    connect(m_includeSentence, &QCheckBox::toggled, this, [this] { refresh(); });
}

void ReportView::buildFooter()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFont(TextStyles::font(TextStyle::Body));
    connect(cancel, &QPushButton::clicked, this, &ReportView::close);
    row->addWidget(cancel);
    m_send = new ProminentButton(QStringLiteral("Send report"), ProminentButton::Size::Regular, this);
    m_send->setObjectName(QStringLiteral("sendButton"));
    connect(m_send, &QPushButton::clicked, this, &ReportView::send);
    row->addWidget(m_send);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    // Return sends from anywhere in the form (the note handles its own), Escape cancels.
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* sendKey = new QShortcut(QKeySequence(key), this);
        // WidgetWithChildrenShortcut limits these keys to times when focus is inside this form.
        sendKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sendKey, &QShortcut::activated, this, [this] {
            // The check keeps Return from sending again while a send is under way or after
            // success; send() refuses those cases too.
            if (m_send->isEnabled()) {
                send();
            }
        });
    }
    auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancelKey, &QShortcut::activated, this, &ReportView::close);
}

Feedback::Problem ReportView::problem() const
{
    // checkedId() gives -1 when nothing is checked, and max turns that into the first category.
    const int index = std::max(0, m_problems->checkedId());
    return Feedback::allProblems().at(static_cast<std::size_t>(index));
}

QString ReportView::note() const
{
    return m_note->toPlainText();
}

bool ReportView::includesSentence() const
{
    // False when the reading had no sentence and the box was never made.
    return m_includeSentence && m_includeSentence->isChecked();
}

void ReportView::send()
{
    // A second send while one is out, or after a successful one, does nothing.
    if (m_sending || m_sent) {
        return;
    }
    // m_sending is set and shown before the request starts, so the button is disabled at once.
    m_sending = true;
    refresh();
    // The report holds the choices of this moment; later edits do not reach it.
    Feedback::ReportBody body
        = m_services.feedback.reportBody(m_reading, problem(), note().toStdString(), includesSentence());
    // The task is started with an empty callback keyed to the feedback object, not to this form;
    // the form hears the answer only through ReportDelivery calling answered().
    QCoro::connect(ReportDelivery::run(&m_services.feedback, std::move(body), QPointer<ReportView>(this)),
        &m_services.feedback, [] {});
}

void ReportView::answered(std::optional<std::string> message)
{
    // A failure clears m_sending but leaves m_sent false, so the button comes back enabled and the
    // error shows for another try.
    m_sending = false;
    if (message) {
        m_result = QString::fromStdString(*message);
        refresh();
        return;
    }
    m_sent = true;
    m_result = QString::fromUtf8(ReportText::kThanks);
    refresh();
    // After success, the thanks stays visible for kCloseDelay before the form closes itself.
    m_services.scheduler.schedule(kCloseDelay, this, [this] { close(); });
}

void ReportView::close()
{
    // m_close may be empty, and then Cancel, Escape and the delayed close do nothing.
    if (m_close) {
        m_close();
    }
}

void ReportView::refresh()
{
    if (m_sentence) {
        // The quoted sentence shows only while its box is ticked.
        m_sentence->setVisible(includesSentence());
    }
    m_whatsSent->setText(ReportText::whatsSent(m_reading, note(), includesSentence()));
    m_resultLabel->setVisible(m_result.has_value());
    m_resultLabel->setText(m_result.value_or(QString()));
    // The colour follows m_sent: primary for the thanks, coral for an error message.
    const ThemeColor resultColor = m_sent ? ThemeColor::TextPrimary : ThemeColor::CoralText;
    QPalette palette = m_resultLabel->palette();
    palette.setColor(QPalette::WindowText, Theme::color(resultColor, m_resultLabel));
    m_resultLabel->setPalette(palette);
    m_send->setText(m_sent ? QStringLiteral("Sent") : QStringLiteral("Send report"));
    m_send->setEnabled(!m_sending && !m_sent);
    // "Sent" and "Send report" differ in width, so the layout is asked to size the button again.
    m_send->updateGeometry();
}

void ReportView::fitNoteHeight()
{
    // Two lines at first, growing with the text up to four; past that the field scrolls.
    QTextDocument* document = m_note->document();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Each paragraph counts its laid-out lines, and at least one, so an empty or not yet
        // laid-out paragraph still counts; for example, three short paragraphs count as 3 lines.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const int shown = std::clamp(lines, kNoteMinLines, kNoteMaxLines);
    const QMargins margins = m_note->contentsMargins();
    // The height is the shown lines times the line spacing, plus the document margin, content
    // margins and frame on both sides. For example, 2 lines at a spacing of 17 give 34 plus those
    // margins.
    const int height = shown * QFontMetrics(m_note->font()).lineSpacing()
        + static_cast<int>(2 * document->documentMargin()) + margins.top() + margins.bottom()
        + 2 * m_note->frameWidth();
    m_note->setFixedHeight(height);
    // Up to four lines everything shows, so no scroll bar takes room from the text.
    m_note->setVerticalScrollBarPolicy(lines > kNoteMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool ReportView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_note && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and Enter never reach the editor: the key is consumed even while sending is
        // disabled, so a plain Return never adds a line.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                // The newline is inserted here because the key press itself is swallowed.
                m_note->insertPlainText(QStringLiteral("\n"));
            } else if (m_send->isEnabled()) {
                send();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReportView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette changes also come while the form is being built, before there is anything to colour.
    if (event->type() == QEvent::PaletteChange && m_send) {
        refresh();
    }
}

void ReportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshed on each show, so the texts and the result colour are current when the form
    // appears.
    refresh();
}

} // namespace sayloft
