// The .Q9 file: header lines written and read back, the reader's tolerance of damaged headers
// with its messages, the checksum test after opening, every byte of a program surviving an
// open and a save, and a failed save leaving the file on disk as it was.
#include "ide/edit_doc.h"
#include "ide/messages_ui.h"
#include "ide/q9_file.h"

#include "core/message_keys.h"
#include "core/messages.h"

#include "../small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>

using namespace q9;

namespace {

// The length is passed because the marker is bytes, not text: two slashes, a star and the byte 2,
// which sets a header line apart from an ordinary comment.
const QByteArray kMarker("//*\x02", 4);

// Puts a line together without judging it, so a test can make damaged ones too: 'E' with "1 2 x 4"
// gives the marker, then "E 1 2 x 4" and CR LF.
QByteArray Header(char kind, const QByteArray &fields) {
    return kMarker + kind + ' ' + fields + "\r\n";
}

// The checksum is that of the text passed in, which need not be the text the caller puts after the
// header; checksumTestAfterOpening uses this to imitate a file changed outside the editor.
QByteArray ValidHeader(const QByteArray &text) {
    const uint32_t sum = TextChecksum(std::string_view(text.constData(), text.size()));
    return QByteArray::fromStdString(FormatQ9Header({1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, sum));
}

// The reader gives its messages as char pointers, and comparing those would compare addresses, so
// they become strings first.
QStringList Keys(const std::vector<const char *> &messages) {
    QStringList keys;
    for (const char *key : messages)
        keys << QString::fromLatin1(key);
    return keys;
}

} // namespace

// Qt Test calls each private slot as a test, once for each row of the slot of the same name ending
// in _data, with init() before and cleanup() after each run. The tests share the folder, whose
// files stay from one test to the next, and the message list, which starts empty each time.
class Q9FileTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        messages.clear();
        // The recorder keeps only the message key, so the tests do not depend on the wording of
        // the messages.
        SetMessageRecorder(
            [this](const char *key, const QString &) { messages << QString::fromLatin1(key); });
    }
    // The recorder holds a pointer to this object, so it is taken away after each test, a failed
    // one included.
    void cleanup() { SetMessageRecorder(nullptr); }

    void headerRoundTrip_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::newRow("zero") << 0 << 0 << 0 << 0;
        QTest::newRow("ordinary") << 10 << 20 << 610 << 420;
        QTest::newRow("negative") << -8 << -8 << 1288 << 1032;
        // INT32_MIN is -2147483648, whose digits without the sign are one too large for an int; a
        // reader that converted the digits first and negated afterwards would fail on this row.
        QTest::newRow("extremes") << INT32_MIN << INT32_MIN << INT32_MAX << INT32_MAX;
    }
    void headerRoundTrip() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, right);
        QFETCH(int, bottom);
        const Q9_FileRect rect{left, top, right, bottom};
        // Run gets numbers of its own, so a mix-up with the other two rectangles shows. The
        // checksum has its top bit set and is above INT32_MAX, so it must be read as unsigned.
        const std::string header = FormatQ9Header(rect, {1, 2, 3, 4}, rect, 0xABCDEF12u);
        const Q9_FileContents read = ReadQ9File(header + "Up\r\n");
        QVERIFY(read.Messages.empty());
        QCOMPARE(read.Header.Edit.value(), rect);
        QCOMPARE(read.Header.Main.value(), rect);
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators of macro arguments.
        QCOMPARE(read.Header.Run.value(), (Q9_FileRect{1, 2, 3, 4}));
        QCOMPARE(read.Header.Checksum, 0xABCDEF12u);
        QCOMPARE(read.Text, std::string("Up\r\n"));
    }

    // The writer's exact lines: fields left, right, top, bottom; the checksum in capitals.
    void headerLinesAreExact() {
        // The rectangle is given as left, top, right, bottom, so {1, 2, 3, 4} has to come out as
        // "1 3 2 4". The checksum is written without leading zeros.
        const std::string header =
            FormatQ9Header({1, 2, 3, 4}, {0, 0, 0, 0}, {-5, 6, 7, 8}, 0xBEEFu);
        // The marker and the kind must stay separate strings: in one literal, \x02 followed by E
        // would be read as the single hex escape \x02E.
        const std::string expected = std::string("//*\x02") + "E 1 3 2 4\r\n" + "//*\x02" +
                                     "R 0 0 0 0\r\n" + "//*\x02" + "W -5 7 6 8\r\n" + "//*\x02" +
                                     "z BEEF\r\n";
        QCOMPARE(header, expected);
    }

    void readerTolerance_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expectedMessages");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hasEdit");
        const QByteArray e = Header('E', "1 2 3 4"), r = Header('R', "0 0 0 0");
        const QByteArray w = Header('W', "0 800 0 600"), z = Header('z', "1F");
        QTest::newRow("only headers") << e + r + w + z << QStringList() << QByteArray() << true;
        QTest::newRow("no header") << QByteArray("Up\r\nDown\r\n") << QStringList()
                                   << QByteArray("Up\r\nDown\r\n") << false;
        // Only the header lines are taken off; an empty line straight after them belongs to the
        // program and stays.
        QTest::newRow("first line empty") << e + r + w + z + "\r\nUp\r\n"
                                          << QStringList() << QByteArray("\r\nUp\r\n") << true;
        // This line shares the first three bytes of the marker but not the fourth, so it is
        // program text.
        QTest::newRow("comment that is not a header")
            << QByteArray("//* note\r\nUp\r\n") << QStringList() << QByteArray("//* note\r\nUp\r\n")
            << false;
        // One bad field drops the whole rectangle, yet the line is still taken out of the text and
        // the header lines after it are still recognised.
        QTest::newRow("damaged field then more headers")
            << Header('E', "1 2 x 4") + r + w + z + "Up\r\n"
            << QStringList{"30"} << QByteArray("Up\r\n") << false;
        // A damaged z line with only program text after it gives no message, unlike the damaged E
        // lines in the other rows, which have another header line after them.
        QTest::newRow("damaged last header") << e + r + w + Header('z', "zz") + "Up\r\n"
                                             << QStringList() << QByteArray("Up\r\n") << true;
        QTest::newRow("too few fields")
            << Header('E', "1 2 3") + r << QStringList{"30"} << QByteArray() << false;
        // 99999999999 fits no 32-bit integer, signed or unsigned; it must count as damage and not
        // wrap round to some other number.
        QTest::newRow("number beyond 32 bits")
            << Header('E', "1 2 3 99999999999") + r << QStringList{"30"} << QByteArray() << false;
        // An unknown kind gives a message of its own but does not end the header: the R and W
        // lines after it are kept out of the text too.
        QTest::newRow("unknown kind")
            << e + Header('Q', "1") + r + w << QStringList{"4"} << QByteArray() << true;
        // Lines of kind b and + are dropped without a message, whatever their fields hold.
        QTest::newRow("passed-over kinds")
            << e + r + w + z + Header('b', "anything") + Header('+', "") + "Up" << QStringList()
            << QByteArray("Up") << true;
        QTest::newRow("header lines ended by LF alone")
            << QByteArray(kMarker + "E 1 2 3 4\n" + kMarker + "z 1F\nUp\n") << QStringList()
            << QByteArray("Up\n") << true;
        // Without a kind after it the marker does not make a header line, so the marker itself
        // stays in the text.
        QTest::newRow("marker alone is text")
            << kMarker + "\r\nUp" << QStringList() << kMarker + "\r\nUp" << false;
    }
    void readerTolerance() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expectedMessages);
        QFETCH(QByteArray, text);
        QFETCH(bool, hasEdit);
        const Q9_FileContents read = ReadQ9File(std::string_view(file.constData(), file.size()));
        QCOMPARE(Keys(read.Messages), expectedMessages);
        QCOMPARE(QByteArray::fromStdString(read.Text), text);
        QCOMPARE(read.Header.Edit.has_value(), hasEdit);
    }

    // Only characters from 0x21 to 0x7F count: layout may change, anything else may not.
    void checksum_data() {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("same");
        QTest::newRow("re-indented") << QByteArray("\t\tForward 10\r\n\r\nLeft 5") << true;
        QTest::newRow("re-wrapped") << QByteArray("Forward 10 Left 5") << true;
        // 0xE9 lies above 0x7F, so adding it leaves the sum unchanged.
        QTest::newRow("high bytes ignored") << QByteArray("Forward 10\xE9\r\nLeft 5") << true;
        QTest::newRow("one letter") << QByteArray("Forward 11\r\nLeft 5") << false;
        // Both spellings hold the same letters, so a plain sum of the characters would not tell
        // them apart; the checksum has to depend on their order.
        QTest::newRow("two letters swapped") << QByteArray("Forward 10\r\nLetf 5") << false;
    }
    void checksum() {
        QFETCH(QByteArray, changed);
        QFETCH(bool, same);
        const uint32_t original = TextChecksum("Forward 10\r\nLeft 5");
        QCOMPARE(TextChecksum(std::string_view(changed.constData(), changed.size())) == original,
                 same);
        // Neither a program nor an empty text may give 0, the value that checksumTestAfterOpening
        // finds in the header once the test is done.
        QVERIFY(original != 0);
        QVERIFY(TextChecksum("") != 0);
    }

    // "stored" is the text whose checksum goes into the header, and "text" is what really follows
    // it in the file.
    void checksumTestAfterOpening_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("matching") << QByteArray("Up\r\nForward 10\r\n")
                                  << QByteArray("Up\r\nForward 10\r\n") << false;
        QTest::newRow("indentation changed outside")
            << QByteArray("Up\r\n\tForward 10\r\n") << QByteArray("Up\r\nForward 10\r\n") << false;
        QTest::newRow("text changed outside")
            << QByteArray("Up\r\nForward 20\r\n") << QByteArray("Up\r\nForward 10\r\n") << true;
    }
    void checksumTestAfterOpening() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stored);
        QFETCH(bool, damaged);
        const QString path = Write("sum.Q9", ValidHeader(stored) + text);
        ZR_EditDoc doc;
        QString error;
        QVERIFY(doc.Load(path, &error));
        // A separate call after Load. On a mismatch it gives the message and leaves the document
        // modified, which also puts the star in its title.
        doc.CheckStoredChecksum();
        QCOMPARE(messages, damaged ? QStringList{"63"} : QStringList());
        QCOMPARE(doc.IsModified(), damaged);
        QCOMPARE(doc.Title(), damaged ? QStringLiteral("sum.Q9 *") : QStringLiteral("sum.Q9"));
        // By now the loaded checksum reads 0, whether it matched or not.
        QCOMPARE(doc.LoadedHeader().Checksum, 0u);
    }

    // Every byte value, in a program with CR LF line ends or with LF alone, comes back from an
    // open and a save exactly, but that every line then ends in CR LF, as the format has it;
    // the header is new, its checksum agrees with the text written, and the saved file opens
    // again without a word.
    void everyByteRoundTrips_data() {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        // A lone CR counts as a line end as well and is saved as CR LF.
        QTest::newRow("CR") << QByteArray("\r");
    }
    void everyByteRoundTrips() {
        QFETCH(QByteArray, lineEnd);
        QByteArray text;
        // The counter is an int because a byte could never reach 256 to end the loop. CR and LF
        // are left out since they would add line ends of their own; a line end follows 0x0F, 0x1F
        // and so on up to 0xFF.
        for (int b = 0; b < 256; ++b) {
            if (b == '\r' || b == '\n') continue;
            text += static_cast<char>(b);
            if (b % 16 == 15) text += lineEnd;
        }
        text += "\xA0 nbsp" + lineEnd + lineEnd; // a non-breaking space and an empty last line
        // The sum is taken over the text with its original line ends; as CR and LF do not count,
        // it still holds after the save turns them into CR LF.
        const QString path = Write("bytes.Q9", ValidHeader(text) + text);
        ZR_EditDoc doc;
        QString error;
        QVERIFY(doc.Load(path, &error));
        doc.CheckStoredChecksum();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u',')));
        QByteArray written = text;
        // The loop put in no stray CR or LF, so this touches only the real line ends; in the CR LF
        // row it changes nothing.
        written.replace(lineEnd, "\r\n");
        QCOMPARE(doc.TextBytes(), written);
        const QString copy = dir.filePath(QStringLiteral("copy.Q9"));
        QVERIFY(doc.Save(copy, {}, {}, &error));
        QFile saved(copy);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // The saved bytes are read with ReadQ9File and not only with Load, so a mistake in Load
        // cannot hide one in Save.
        const Q9_FileContents read = ReadQ9File(std::string_view(bytes.constData(), bytes.size()));
        QCOMPARE(QByteArray::fromStdString(read.Text), written);
        QCOMPARE(read.Header.Checksum,
                 TextChecksum(std::string_view(written.constData(), written.size())));
        ZR_EditDoc again;
        QVERIFY(again.Load(copy, &error));
        again.CheckStoredChecksum();
        // The list has not been cleared since the first Load, so a message from the save would
        // show here too.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u',')));
        QVERIFY(!again.IsModified());
    }

    void saveWritesFourHeaderLinesAndClearsModified() {
        ZR_EditDoc doc;
        doc.Document()->setPlainText(QStringLiteral("Up\nForward 10"));
        QVERIFY(doc.IsModified());
        QVERIFY(doc.Title().endsWith(QStringLiteral(" *")));
        QString error;
        const QString path = dir.filePath(QStringLiteral("new.Q9"));
        QVERIFY(doc.Save(path, {1, 2, 3, 4}, {5, 6, 7, 8}, &error));
        QVERIFY(!doc.IsModified());
        QCOMPARE(doc.Title(), QStringLiteral("new.Q9"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The first CR LF is the end of the last header line. The document's line break became CR
        // LF, and the last line, which had no line end, was not given one.
        QVERIFY(bytes.endsWith("\r\nUp\r\nForward 10"));
        QCOMPARE(bytes.count(kMarker), 4);
    }

    // The file-size limit makes the write fail half-way, as a full disk would; the old file
    // stays as it was and no temporary file is left beside it.
    void failedSaveLeavesTheOldFile() {
        const QByteArray old = ValidHeader("Up\r\n") + "Up\r\n";
        // A folder of its own, because the listing at the end must show this test's file alone.
        QTemporaryDir own;
        const QString path = own.filePath(QStringLiteral("keep.Q9"));
        QFile original(path);
        QVERIFY(original.open(QIODevice::WriteOnly));
        original.write(old);
        original.close();
        ZR_EditDoc doc;
        QString error;
        QVERIFY(doc.Load(path, &error));
        doc.Document()->setPlainText(QString(200000, QChar(u'x')));
        // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets
        // the write fail with an error that Save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, since an ordinary process may raise it again up to the
        // hard limit. The 200000 characters go far beyond 4096 bytes, while the old file stays
        // below.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool ok = doc.Save(path, {}, {}, &error);
        // The limit is put back before the checks, because a failed QVERIFY returns at once and
        // would leave later tests with the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
        // The new text is not on disk, so the document must still count as modified.
        QVERIFY(doc.IsModified());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{"keep.Q9"});
    }

    // On a full disk the save says so, in the catalogue's words, and the file stays as it
    // was. The disk is a small file system of a child process (skipped where none can be made).
    void fullDiskSaveSaysSo() {
        QTemporaryDir own;
        const QString path = own.filePath(QStringLiteral("keep.Q9"));
        const QByteArray old = ValidHeader("Up\r\n") + "Up\r\n";
        std::string failure;
        // The disk holds 64 << 10 = 65536 bytes: room for the old file but not for 200000
        // characters. The function runs in the child, so it reports a failure as text for the
        // parent to show; an empty string means success.
        const auto outcome = test::OnSmallDisk(
            QFile::encodeName(own.path()).toStdString(), 64 << 10,
            [&]() -> std::string {
                // The old file is made here and not before the call, because the small disk exists
                // only in the child.
                QFile original(path);
                if (!original.open(QIODevice::WriteOnly) || original.write(old) != old.size())
                    return "the old file could not be made";
                original.close();
                ZR_EditDoc doc;
                QString error;
                doc.Document()->setPlainText(QString(200000, QChar(u'x')));
                if (doc.Save(path, {}, {}, &error)) return "the save succeeded";
                if (error != QString::fromLatin1(GetMsg(MSG_EDI, kMsgDiskFull)))
                    return "reason: " + error.toStdString();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.readAll() != old)
                    return "the old file was changed";
                if (QDir(own.path()).entryList(QDir::Files) != QStringList{"keep.Q9"})
                    return "a file was left behind";
                return {};
            },
            failure);
        if (outcome == test::ChildOutcome::Unavailable) QSKIP("no small disk can be made here");
        QVERIFY2(outcome == test::ChildOutcome::Passed, failure.c_str());
    }

    void readOnlyFileNeverBecomesModified() {
        const QString path = Write("ro.Q9", "Up\r\n");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        ZR_EditDoc doc;
        QString error;
        QVERIFY(doc.Load(path, &error));
        QVERIFY(doc.IsReadOnly());
        // On a read-only document the request to mark it as modified has no effect, so the title
        // gets no star either.
        doc.SetModifiedFlag(true);
        QVERIFY(!doc.IsModified());
        QCOMPARE(doc.Title(), QStringLiteral("ro.Q9"));
    }

    void missingFileIsAnErrorAndChangesNothing() {
        ZR_EditDoc doc;
        QString error;
        QVERIFY(!doc.Load(dir.filePath(QStringLiteral("absent.Q9")), &error));
        QVERIFY(!error.isEmpty());
        // A failed Load must not leave the document carrying the name of a file it never read.
        QVERIFY(doc.PathName().isEmpty());
    }

private:
    QString Write(const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Rows of one test reuse a name, as with sum.Q9; removing the file first gives each a
        // fresh one, free of permissions set earlier.
        QFile::remove(path);
        QFile file(path);
        // The bytes reach the disk when the QFile is destroyed on return, before the caller loads
        // the path. A failed open is not reported here; the Load in the calling test fails
        // instead.
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    QStringList messages;
};

QTEST_MAIN(Q9FileTest)
#include "q9_file_test.moc"
