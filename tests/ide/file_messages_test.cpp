// What opening a .Q9 file tells about its header and its text: the message names the file
// (several may open at start-up), and a text changed outside the environment is told as that,
// not as damage.
#include "ide/edit_doc.h"
#include "ide/messages_ui.h"
#include "ide/q9_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace q9;

namespace {

// Four bytes: the three visible characters and the byte 2. The kind is appended at run time, so no
// letter can be drawn into the hex escape.
const QByteArray kMarker("//*\x02", 4);

// One header line as it stands in a program: Header('E', "1 2 3 4") gives the marker, "E 1 2 3 4"
// and CR LF.
QByteArray Header(char kind, const QByteArray &fields) {
    return kMarker + kind + ' ' + fields + "\r\n";
}

} // namespace

class FileMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        messages.clear();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
    }
    void cleanup() { SetMessageRecorder(nullptr); }

    void messagesNameTheFile_data() {
        const QByteArray e = Header('E', "1 2 3 4"), r = Header('R', "0 0 0 0");
        // The checksum belongs to "Forward 10", while the row that uses it stores "Forward 20".
        // The two disagree, as after an edit in another program.
        const QByteArray sum = QByteArray::number(TextChecksum("Forward 10\r\n"), 16).toUpper();
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The E line has two numbers where the intact one has four.
        QTest::newRow("damaged header")
            << Header('E', "1 2") + r + "Up\r\n"
            << "30: The Q9 file \"garden.Q9\" is damaged.\n\nQ9 will try to fix it, but note that "
               "some information may have been lost.";
        QTest::newRow("header of a newer version")
            << e + Header('Q', "1") + "Up\r\n"
            << "4: The Q9 file \"garden.Q9\" is either damaged, or was saved with a newer version";
        QTest::newRow("text changed outside")
            << e + Header('z', sum) + "Forward 20\r\n"
            << "63: The file \"garden.Q9\" was changed outside Q9 since Q9 last saved it.\n\nQ9 "
               "shows the text as it is now and marks it as changed, so that the next Save "
               "records the change.";
    }
    void messagesNameTheFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = dir.filePath(QStringLiteral("garden.Q9"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closed before loading, so that the buffered bytes are on the disk when the document
        // reads them.
        file.close();
        ZR_EditDoc doc;
        QString error;
        // Loading succeeds in all three rows: a bad header or a changed text leads to a message,
        // not to a refusal. The checksum is checked afterwards, against the text just loaded.
        QVERIFY(doc.Load(path, &error));
        doc.CheckStoredChecksum();
        // Exactly one message: a header complaint is not followed by a second one about the
        // checksum.
        QCOMPARE(messages.size(), 1);
        // Only the beginning is compared, so a row may leave out the rest of a long message.
        QVERIFY2(messages[0].startsWith(expected), qPrintable(messages[0]));
    }

private:
    QTemporaryDir dir;
    QStringList messages;
};

QTEST_MAIN(FileMessagesTest)
#include "file_messages_test.moc"
