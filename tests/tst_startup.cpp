/*
 * Checks that the translation resources hold only the zh_CN catalogue, stored uncompressed and
 * made of a bare header with no messages. It also checks that installCatalogue installs it only
 * when zh-CN is among the UI languages. For each language case it then builds the main window to
 * show its texts do not change.
 */
#include "app/translation.h"
#include "console/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QResource>
#include <QTest>
#include <QTranslator>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void catalogueIsTheOnlyResource();
    void catalogueBytes();
    void languageSelection_data();
    void languageSelection();
};

void tst_Startup::catalogueIsTheOnlyResource()
{
    QCOMPARE(QDir(QStringLiteral(":/i18n")).entryList(), QStringList{QStringLiteral("meridan_zh_CN.qm")});
    const QResource catalogue(QStringLiteral(":/i18n/meridan_zh_CN.qm"));
    QVERIFY(catalogue.isValid());
    QCOMPARE(catalogue.compressionAlgorithm(), QResource::NoCompression);
}

void tst_Startup::catalogueBytes()
{
    QFile catalogue(QStringLiteral(":/i18n/meridan_zh_CN.qm"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray::fromHex("3CB86418CAEF9C95CD211CBF60A1BDDD") // magic
                                + QByteArray::fromHex("A700000005")                     // language section
                                + QByteArray("zh_CN");
    // Comparing spaced hex dumps makes a mismatch readable byte by byte in the failure output.
    QCOMPARE(catalogue.readAll().toHex(' '), expected.toHex(' '));
}

void tst_Startup::languageSelection_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("installed");

    QTest::newRow("en-US, en") << QStringList{QStringLiteral("en-US"), QStringLiteral("en")} << false;
    // The match does not depend on position: zh-CN second in the list is still installed.
    QTest::newRow("zh-CN first") << QStringList{QStringLiteral("zh-CN"), QStringLiteral("en-US")} << true;
    QTest::newRow("zh-CN second") << QStringList{QStringLiteral("de-DE"), QStringLiteral("zh-CN")} << true;
    // zh-TW alone is not taken as zh_CN, and an empty list installs nothing.
    QTest::newRow("zh-TW only") << QStringList{QStringLiteral("zh-TW")} << false;
    QTest::newRow("no languages") << QStringList() << false;
}

void tst_Startup::languageSelection()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, installed);

    QTranslator translator;
    QCOMPARE(installCatalogue(translator, uiLanguages), installed);
    // A loaded translator reports the catalogue's language as zh_CN; one never loaded reports an
    // empty string.
    QCOMPARE(translator.language(), installed ? QStringLiteral("zh_CN") : QString());

    // The catalogue holds no messages: the window reads the same either way.
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Meridan"));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("pushButton_com_connect"))->text(),
             QStringLiteral("连接"));

    // Removing succeeds exactly when the catalogue had been installed.
    QCOMPARE(QCoreApplication::removeTranslator(&translator), installed);
}

// QTEST_MAIN creates a QApplication, which MainWindow needs as a widget; the simulator test only
// needs the GUI-less main.
QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
