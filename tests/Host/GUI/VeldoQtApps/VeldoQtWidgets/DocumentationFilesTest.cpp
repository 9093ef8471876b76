/*
 * Checks how the program finds its installed documents and hands them to the desktop. Each case
 * works in a temporary root with an empty "bin" folder as the program folder, so files under
 * "share" beside it are found only when the case creates them. The product documentation slot also
 * depends on the stored "Tovadoc/Location", which cases set or remove through QSettings. Links the
 * desktop accepts are seen through UrlRecorder, and the message box shown for a refused document
 * is seen through ModalBoxCloser.
 */
#include "DocumentationFiles.h"

#include "ChildProcesses.h"
#include "QStringPrinter.h"
#include "SettingsFile.h"
#include "support/ModalBoxCloser.h"
#include "support/UrlRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

class DocumentationFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Selecting the identity before any QSettings is made here lets setLocation write to the
        // settings the code under test reads.
        settingsfile::useViewerIdentity();
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    }
    // A case that adopted orphans gives them back to the system's reaper for later cases.
    void TearDown() override { EXPECT_TRUE(childprocesses::stopAdoptingOrphans()); }

    QString path(const QString& relative) const { return QDir::cleanPath(root.filePath(relative)); }
    QString programDir() const { return path(QStringLiteral("bin")); }

    void createFile(const QString& relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    }

    static void setLocation(const QString& location)
    {
        QSettings settings;
        if (location.isNull()) {
            // A null location removes the key, while an empty non-null one stores an empty value;
            // the cases test both.
            settings.remove(QStringLiteral("Tovadoc/Location"));
        } else {
            settings.setValue(QStringLiteral("Tovadoc/Location"), location);
        }
    }

    QTemporaryDir root;  // a program folder "bin" with its "share" beside it
};

TEST_F(DocumentationFilesTest, TheProductDocumentationNeedsItsFolderBesideTheProgram)
{
    createFile(QStringLiteral("elsewhere/start.htm"));
    const QString elsewhere = path(QStringLiteral("elsewhere/start.htm"));
    const QString index = path(QStringLiteral("share/doc/Tovadoc/files/index.htm"));
    struct Case {
        const char* name;
        const char* createFirst;  // a file to create before the case, or null
        QString location;         // null: no "Location" stored
        QString expected;
    };
    // The cases run in order on one tree, and the files they create stay. Case three's readme.txt
    // creates the files folder that the later "folder" cases rely on, and the index page comes
    // only in the last case. A stored location counts only when the folder exists and the stored
    // file exists; an empty location counts for nothing. The index page is used when nothing is
    // stored.
    const std::vector<Case> cases = {
        {"no folder, location stored", nullptr, elsewhere, QString()},
        {"no folder, nothing stored", nullptr, QString(), QString()},
        {"empty folder, nothing stored", "share/doc/Tovadoc/files/readme.txt", QString(), QString()},
        {"folder, location stored", nullptr, elsewhere, elsewhere},
        {"folder, location of a missing file", nullptr, path(QStringLiteral("elsewhere/gone.htm")), QString()},
        {"folder, empty location", nullptr, QStringLiteral(""), QString()},
        {"index page, nothing stored", "share/doc/Tovadoc/files/index.htm", QString(), index},
    };
    for (const Case& c : cases) {
        if (c.createFirst) {
            createFile(QString::fromLatin1(c.createFirst));
        }
        setLocation(c.location);
        const DocumentationTable table = findInstalledDocumentation(programDir());
        EXPECT_EQ(table[ProductDocumentation], c.expected) << c.name;
    }
}

TEST_F(DocumentationFilesTest, TheApiDocumentationAndManualAreFoundUnderShareDoc)
{
    // A fresh root has no share/doc, so every slot is empty.
    DocumentationTable table = findInstalledDocumentation(programDir());
    for (const QString& slot : table) {
        EXPECT_TRUE(slot.isEmpty()) << slot.toStdString();
    }

    for (const char* file : {"share/doc/C++/index.html", "share/doc/C/index.html", "share/doc/CSharp/index.html",
                             "share/doc/veldo SDK Samples Manual.pdf", "share/doc/index.html"}) {
        createFile(QString::fromLatin1(file));
    }
    table = findInstalledDocumentation(programDir());
    // With these files, slots 0, 3 and 5 stay empty, and share/doc/index.html fills no slot at
    // all.
    const DocumentationTable expected = {QString(),
                                         path(QStringLiteral("share/doc/C++/index.html")),
                                         path(QStringLiteral("share/doc/C/index.html")),
                                         QString(),
                                         path(QStringLiteral("share/doc/CSharp/index.html")),
                                         QString(),
                                         path(QStringLiteral("share/doc/veldo SDK Samples Manual.pdf"))};
    for (size_t slot = 0; slot < table.size(); ++slot) {
        EXPECT_EQ(table[slot], expected[slot]) << "slot " << slot;
    }
}

TEST_F(DocumentationFilesTest, ThisProgramHasNoDocumentationAndSlotsOutsideTheTableHaveNone)
{
    // The test program's folder has no "../share/doc".
    for (int slot = -1; slot <= documentationSlotCount; ++slot) {
        // The loop runs from -1 to documentationSlotCount inclusive. It checks every real slot
        // plus one index below and one above the table, and all three functions report nothing for
        // each.
        EXPECT_TRUE(documentationPath(slot).isEmpty()) << slot;
        EXPECT_FALSE(isDocumentationAvailable(slot)) << slot;
        EXPECT_FALSE(openDocumentation(slot)) << slot;
    }
}

TEST_F(DocumentationFilesTest, EveryDocumentGoesToTheDesktopAndNoneIsRun)
{
    // Adopting orphans makes anything a document launch starts through an intermediate process a
    // child of this test. hasNoChildren below can then show that nothing was run.
    ASSERT_TRUE(childprocesses::adoptOrphans());
    createFile(QStringLiteral("docs/guide.HTML"));
    createFile(QStringLiteral("docs/manual.pdf"));
    // Executable documents that would leave a marker if they were run.
    for (const char* name : {"docs/x.txt", "docs/start.htm", "docs/notes"}) {
        // Each script touches its own path plus ".ran" when executed, so any leftover ".ran" file
        // means a document was run rather than opened.
        ASSERT_TRUE(childprocesses::writeScript(path(QString::fromLatin1(name)), "touch \"$0.ran\"\n"));
    }
    UrlRecorder recorder;
    ModalBoxCloser closer;

    const QStringList documents = {QStringLiteral("docs/guide.HTML"), QStringLiteral("docs/manual.pdf"),
                                   QStringLiteral("docs/x.txt"), QStringLiteral("docs/start.htm"),
                                   QStringLiteral("docs/notes")};
    for (const QString& document : documents) {
        EXPECT_TRUE(openDocument(path(document))) << document.toStdString();
    }
    // A relative path reaches the desktop as the absolute one.
    const QString oldDirectory = QDir::currentPath();
    // Inside docs, "x.txt" is resolved against the current folder, and the recorded URL must be
    // the absolute file URL. The old folder is restored right after so later paths are unaffected.
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("docs"))));
    EXPECT_TRUE(openDocument(QStringLiteral("x.txt")));
    QDir::setCurrent(oldDirectory);
    // A missing file returns false and records nothing. That leaves six URLs: the five documents
    // in order, then x.txt again from the relative call.
    EXPECT_FALSE(openDocument(path(QStringLiteral("docs/missing.pdf"))));

    ASSERT_EQ(recorder.opened().size(), 6u);
    for (int i = 0; i < documents.size(); ++i) {
        EXPECT_EQ(recorder.opened()[static_cast<size_t>(i)].url, QUrl::fromLocalFile(path(documents[i])));
    }
    EXPECT_EQ(recorder.opened()[5].url, QUrl::fromLocalFile(path(QStringLiteral("docs/x.txt"))));
    EXPECT_TRUE(closer.seen().empty());
    EXPECT_TRUE(childprocesses::hasNoChildren());
    EXPECT_TRUE(QDir(path(QStringLiteral("docs"))).entryList({QStringLiteral("*.ran")}).isEmpty());
}

TEST_F(DocumentationFilesTest, ADocumentTheDesktopRefusesIsNamedToTheUser)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"docs/a<b>.htm", "Please open this file in a webbrowser:\n\n"},
        {"docs/guide.html", "Please open this file in a webbrowser:\n\n"},
        {"docs/manual.PDF", "Please open this PDF file:\n\n"},
        {"docs/notes.txt", "Please open this file:\n\n"},
    };
    ModalBoxCloser closer;  // no URL handler: the offscreen desktop opens nothing
    for (const Case& c : cases) {
        createFile(QString::fromLatin1(c.file));
        // Each refused document still returns true and raises one box that names its path. The
        // prompt is chosen by extension without regard to case: .htm and .html ask for a browser,
        // .PDF asks for a PDF viewer, and anything else gets the plain prompt. The expected text
        // shows the path "<b>" included exactly as it stands.
        EXPECT_TRUE(openDocument(path(QString::fromLatin1(c.file)))) << c.file;
    }
    ASSERT_EQ(closer.seen().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(closer.seen()[i].title, QStringLiteral("veldo"));
        EXPECT_EQ(closer.seen()[i].text, QString::fromLatin1(cases[i].message) + path(QString::fromLatin1(cases[i].file)));
    }
}

}  // namespace
