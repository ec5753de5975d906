// A window to paste into, for the desktop tests. Arguments: window class, window title.
// Reports on standard output, one line each: "READY <window id>" once shown and focused,
// "TEXT <field text>" whenever the field changes, and the replies to the commands it reads
// from standard input (see handleCommand).

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

// Writes one message as exactly one line: newlines inside it become a backslash and an n, since
// the reader splits its input at newlines. The flush is needed because standard output into a pipe
// is block-buffered, and the test would otherwise wait for a line still held here.
void say(const QString& line)
{
    QString escaped = line;
    escaped.replace(u'\n', QStringLiteral("\\n"));
    std::fputs(escaped.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Carries out one command and answers it with one line, sent after the work is done so that the
// test can rely on the effect once it has the reply. The command ends at the first space and the
// argument keeps its later ones: "copy-text a b" copies "a b".
void handleCommand(const QString& line, QWidget& window, QLineEdit& field)
{
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (command == u"copy-text") {
        clipboard->setText(argument);
        say(QStringLiteral("COPIED"));
    } else if (command == u"copy-image") {
        // "copy-image" a tiny red image; "copy-image <width> <height>" one of noise, which no
        // image format compresses.
        const int width = argument.section(u' ', 0, 0).toInt();
        const int height = argument.section(u' ', 1, 1).toInt();
        // A missing or non-numeric size reads as 0 and falls back to 4 by 3. Noise needs both
        // sizes: "copy-image 800" gives a red image of 800 by 3, "copy-image 800 600" noise of
        // 1,920,000 bytes.
        QImage image(width > 0 ? width : 4, height > 0 ? height : 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        if (width > 0 && height > 0) {
            auto* random = QRandomGenerator::global();
            for (int row = 0; row < image.height(); ++row) {
                auto* line = reinterpret_cast<quint32*>(image.scanLine(row));
                for (int column = 0; column < image.width(); ++column) {
                    // Format_RGB32 expects the top byte of each pixel to be 0xff, so only the
                    // lower 24 bits are random.
                    line[column] = random->generate() | 0xff000000u;
                }
            }
        }
        clipboard->setImage(image);
        say(QStringLiteral("COPIED"));
    } else if (command == u"clipboard-text") {
        const QMimeData* data = clipboard->mimeData();
        say(QStringLiteral("CLIPBOARD-TEXT ") + (data && data->hasText() ? data->text() : QStringLiteral("<none>")));
    } else if (command == u"clipboard-formats") {
        const QMimeData* data = clipboard->mimeData();
        QStringList formats = data ? data->formats() : QStringList {};
        if (data && data->hasImage()) {
            // The image is actually fetched and decoded, so the added entry, such as "image=4x3",
            // shows what a pasting program would receive and not just what is offered.
            const QImage image = qvariant_cast<QImage>(data->imageData());
            formats.append(QStringLiteral("image=%1x%2").arg(image.width()).arg(image.height()));
        }
        say(QStringLiteral("CLIPBOARD-FORMATS ") + formats.join(u' '));
    } else if (command == u"hide") {
        window.hide();
        say(QStringLiteral("HIDDEN"));
    } else if (command == u"title") {
        window.setWindowTitle(argument);
        say(QStringLiteral("TITLED"));
    } else if (command == u"clear") {
        // Clearing a field that held text emits textChanged at once, so "TEXT" is written before
        // "CLEARED".
        field.clear();
        say(QStringLiteral("CLEARED"));
    } else if (command == u"window") {
        // Another window of this same application, titled as asked.
        auto* other = new QWidget;
        // The window has no parent and no pointer to it is kept, so closing it is what frees it.
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->setWindowTitle(argument);
        other->resize(320, 100);
        other->show();
        say(QStringLiteral("WINDOW %1").arg(other->winId()));
    } else {
        say(QStringLiteral("UNKNOWN ") + line);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The window class of our windows is the application name.
    QCoreApplication::setApplicationName(arguments.value(1, QStringLiteral("QuillornaTestTarget")));

    // The application name has to be set before the native window is created, as that is when the
    // class is given to it.
    QWidget window;
    window.setWindowTitle(arguments.value(2, QStringLiteral("Target")));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(420, 120);
    QObject::connect(field, &QLineEdit::textChanged,
        [](const QString& text) { say(text.isEmpty() ? QStringLiteral("TEXT") : QStringLiteral("TEXT ") + text); });

    // Focus can come back later or move to a window opened by the "window" command; the flag keeps
    // READY to a single line, which carries the id of the main window.
    bool announced = false;
    QObject::connect(&application, &QGuiApplication::focusWindowChanged, [&](QWindow* focused) {
        if (focused && !announced) {
            announced = true;
            say(QStringLiteral("READY %1").arg(window.winId()));
        }
    });

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    // Plain read() is used because a buffering stream could take in several commands at once and
    // leave some waiting where the notifier cannot see them.
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            // The test went away.
            commands.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, count);
        // One read may bring several commands or part of one; the unfinished rest stays in input
        // until its newline arrives.
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            handleCommand(QString::fromUtf8(input.left(end)), window, *field);
            input.remove(0, end + 1);
        }
    });

    // Shown only after the focus handler is connected, so the first focus change is not missed.
    // The field takes the focus so that pasted keystrokes land in it.
    window.show();
    window.raise();
    window.activateWindow();
    field->setFocus();
    return QApplication::exec();
}
