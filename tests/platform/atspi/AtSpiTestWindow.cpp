// A small Qt window that the AT-SPI back-end tests read through the accessibility bus: labels, an
// editable text, a password field, a table and a long read-only document; or, with --widgets N, a
// window of N labels in nested groups for the walk benchmark; or, with --overlaid 1, a text laid out
// as a distraction-free writer lays it: an empty group over the whole window comes first, and the
// text sits two levels down in a later sibling drawn on top of it. It takes commands on standard input,
// one per line, and answers each with one line on standard output:
//   ping                          -> pong
//   geometry <objectName>         -> geometry <x> <y> <width> <height>   (on screen, in device pixels)
//   point <objectName> <index>    -> point <x> <y>   (centre of the character at a UTF-16 index, the same)
//   select <objectName> <a> <b>   -> ok   (selects the UTF-16 range [a, b) and focuses the widget)
//   focus <objectName>            -> ok
// It prints "ready" once its window is shown.
#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

QString longDocument(int characters)
{
    static const QString sentence
        = QStringLiteral("Reading goes on from the pointed word through the whole document. ");
    QString text;
    int paragraph = 0;
    while (text.size() < characters) {
        text += QStringLiteral("Paragraph %1. ").arg(++paragraph);
        for (int i = 0; i < 4 && text.size() < characters; ++i) {
            text += sentence;
        }
        text += QLatin1Char('\n');
    }
    text.truncate(characters);
    return text;
}

QWidget* standardContent(int documentCharacters)
{
    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);

    auto* title = new QLabel(QStringLiteral("Sayloft test window \U0001F600 with a label"));
    title->setObjectName(QStringLiteral("titleLabel"));
    layout->addWidget(title, 0, 0, 1, 2);

    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("textEdit"));
    text->setAcceptRichText(false);
    text->setPlainText(QStringLiteral("Smile \U0001F600 first words here.\nSecond line of the editor."));
    layout->addWidget(text, 1, 0);

    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("passwordLineEdit"));
    password->setEchoMode(QLineEdit::Password);
    password->setText(QStringLiteral("hunter2"));
    layout->addWidget(password, 2, 0);

    auto* table = new QTableWidget(3, 2);
    table->setObjectName(QStringLiteral("tableWidget"));
    table->setHorizontalHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Price") });
    const char* rows[3][2] = { { "Apple", "1" }, { "Pear", "2" }, { "Plum", "3" } };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            table->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(rows[r][c])));
        }
    }
    layout->addWidget(table, 1, 1);

    // A QTextEdit: Qt's plain-text edit answers no offset for a point over the accessibility bus.
    auto* document = new QTextEdit;
    document->setObjectName(QStringLiteral("documentTextEdit"));
    document->setReadOnly(true);
    document->setAcceptRichText(false);
    document->setPlainText(longDocument(documentCharacters));
    layout->addWidget(document, 2, 1, 2, 1);
    return content;
}

// N labels in groups of 20, the groups two levels deep, like a busy settings page.
QWidget* manyWidgets(int count)
{
    auto* content = new QWidget;
    auto* layout = new QGridLayout(content);
    int made = 0;
    int section = 0;
    while (made < count) {
        auto* outer = new QGroupBox(QStringLiteral("Section %1").arg(++section));
        auto* outerLayout = new QVBoxLayout(outer);
        for (int g = 0; g < 5 && made < count; ++g) {
            auto* group = new QWidget;
            auto* groupLayout = new QGridLayout(group);
            groupLayout->setSpacing(0);
            for (int i = 0; i < 20 && made < count; ++i) {
                groupLayout->addWidget(new QLabel(QStringLiteral("L%1").arg(++made)), i / 5, i % 5);
            }
            outerLayout->addWidget(group);
        }
        layout->addWidget(outer, (section - 1) / 6, (section - 1) % 6);
    }
    return content;
}

// The empty group first, then the text's container, both covering the whole content: Qt's point
// query names the first child whose frame holds the point.
QWidget* overlaidContent()
{
    auto* content = new QWidget;
    auto* empty = new QWidget(content);
    empty->setObjectName(QStringLiteral("emptyGroup"));
    empty->setGeometry(0, 0, 1000, 720);
    auto* outer = new QWidget(content);
    outer->setGeometry(0, 0, 1000, 720);
    auto* inner = new QWidget(outer);
    inner->setGeometry(100, 20, 800, 680);
    auto* text = new QTextEdit(inner);
    text->setObjectName(QStringLiteral("textEdit"));
    text->setGeometry(0, 0, 800, 680);
    text->setPlainText(QStringLiteral("The quay is quiet at noon. \U0001F600 Gulls circle the lantern.\n"
                                      "The ferry leaves at nine."));
    return content;
}

void reply(const std::string& line)
{
    std::cout << line << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int widgets = 0;
    int documentCharacters = 3000;
    bool overlaid = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--widgets")) {
            widgets = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--chars")) {
            documentCharacters = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--overlaid")) {
            overlaid = args[i + 1] == QLatin1String("1");
        }
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sayloft AT-SPI test window"));
    if (overlaid) {
        window.setCentralWidget(overlaidContent());
    } else {
        window.setCentralWidget(widgets > 0 ? manyWidgets(widgets) : standardContent(documentCharacters));
    }
    window.setGeometry(0, 0, 1000, 750);
    window.show();

    // Qt's places are in its own pixels; the X server's (and a pointer's) are device pixels. The
    // window sits on the one screen, whose corner is at (0, 0) in both.
    const auto device = [&window](QPointF logical) { return logical * window.devicePixelRatioF(); };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            return;
        }
        const QString& command = words[0];
        QWidget* widget = words.size() > 1 ? window.findChild<QWidget*>(words[1]) : nullptr;
        if (command == QLatin1String("ping")) {
            reply("pong");
        } else if (command == QLatin1String("geometry") && widget) {
            const QPointF origin = device(widget->mapToGlobal(QPoint(0, 0)));
            reply(QStringLiteral("geometry %1 %2 %3 %4")
                      .arg(origin.x())
                      .arg(origin.y())
                      .arg(widget->width() * window.devicePixelRatioF())
                      .arg(widget->height() * window.devicePixelRatioF())
                      .toStdString());
        } else if (command == QLatin1String("point") && words.size() > 2) {
            QRect rect;
            if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
                QTextCursor cursor(edit->document());
                cursor.setPosition(words[2].toInt());
                const QRect left = edit->cursorRect(cursor);
                cursor.setPosition(words[2].toInt() + 1);
                rect = left.united(edit->cursorRect(cursor));
                rect = QRect(edit->viewport()->mapToGlobal(rect.topLeft()), rect.size());
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
                QTextCursor cursor(plain->document());
                cursor.setPosition(words[2].toInt());
                const QRect left = plain->cursorRect(cursor);
                cursor.setPosition(words[2].toInt() + 1);
                rect = left.united(plain->cursorRect(cursor));
                rect = QRect(plain->viewport()->mapToGlobal(rect.topLeft()), rect.size());
            }
            const QPointF centre = device(QRectF(rect).center());
            reply(QStringLiteral("point %1 %2").arg(centre.x()).arg(centre.y()).toStdString());
        } else if (command == QLatin1String("select") && words.size() > 3) {
            if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
                QTextCursor cursor(edit->document());
                cursor.setPosition(words[2].toInt());
                cursor.setPosition(words[3].toInt(), QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
                QTextCursor cursor(plain->document());
                cursor.setPosition(words[2].toInt());
                cursor.setPosition(words[3].toInt(), QTextCursor::KeepAnchor);
                plain->setTextCursor(cursor);
            }
            if (widget) {
                window.activateWindow();
                widget->setFocus(Qt::OtherFocusReason);
            }
            reply("ok");
        } else if (command == QLatin1String("focus") && widget) {
            window.activateWindow();
            widget->setFocus(Qt::OtherFocusReason);
            reply("ok");
        } else {
            reply("error");
        }
    });

    QTimer::singleShot(0, &app, [] { reply("ready"); });
    return app.exec();
}
