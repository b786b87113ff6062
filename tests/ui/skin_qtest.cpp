// The skin: the picture databases the build draws load completely, every sprite and frame
// has its size at a device pixel ratio of 2, and missing or damaged databases are refused
// with a reason.

#include "ui/skin.h"

#include <QApplication>
#include <QImage>
#include <QtTest>
#include <filesystem>

#include "shell/core/cheap_pic_db.h"
#include "shell/core/paths.h"
#include "support/temp_tree.h"

using qb::ui::kAtlas;
using qb::ui::kKnobKinds;
using qb::ui::tSkin;
using qb::ui::tSprite;

namespace {

// Some pixel of the pixmap is not fully transparent.
bool HasInk(const QPixmap& pixmap) {
  // Converting to ARGB32 gives every pixel an alpha channel, so qAlpha reads the real transparency
  // whatever format the pixmap had.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

// At device pixel ratio 2 a frame holds twice its logical size in pixels in each direction, while
// its device independent size stays the logical size. It also must not be fully transparent.
void CheckFrame(const QPixmap& frame, int logicalSize) {
  QCOMPARE(frame.devicePixelRatio(), 2.0);
  QCOMPARE(frame.size(), QSize(logicalSize * 2, logicalSize * 2));
  QCOMPARE(frame.deviceIndependentSize(), QSizeF(logicalSize, logicalSize));
  QVERIFY(HasInk(frame));
}

// The folder of the built databases: the last one Load searches that holds them.
std::string BuiltFolder() {
  // Returns the first folder, in the order SearchFolders gives, that holds both databases, or an
  // empty string if none does.
  for (const std::string& folder : tSkin::SearchFolders())
    if (std::filesystem::exists(folder + "/qbp1.cpd") &&
        std::filesystem::exists(folder + "/qbp2.cpd"))
      return folder;
  return {};
}

void WriteRaw(const std::string& path, const QByteArray& bytes) {
  // The current test fails if the file cannot be opened or if not every byte is written.
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class SkinTest : public QObject {
  Q_OBJECT

 private slots:
  // The program folder becomes a fresh temp folder that holds no databases, so loading must find
  // them in a later search folder.
  void initTestCase() { qb::SetProgramDir(home_.MakeFolder("home")); }
  void cleanupTestCase() { qb::SetProgramDir(""); }

  // QtTest runs the slots in declaration order, so this load happens before the slots below read
  // sprites and frames. On failure, the error text is the message.
  void loadsTheBuiltDatabases() {
    std::string error;
    QVERIFY2(tSkin::Load(error), error.c_str());
    QVERIFY(tSkin::Loaded());
  }

  void everySpriteHasItsSizeAtRatioTwo() {
    // kAtlas gives each sprite's rectangle in logical units. For example, a 16 by 16 rectangle
    // must yield a 32 by 32 pixel pixmap.
    for (const auto& entry : kAtlas) {
      const QPixmap pixmap = tSkin::Sprite(entry.sprite);
      // The sprite's enum value serves as the failure message.
      const QByteArray which = QByteArray::number(static_cast<int>(entry.sprite));
      QVERIFY2(!pixmap.isNull(), which);
      QCOMPARE(pixmap.devicePixelRatio(), 2.0);
      QCOMPARE(pixmap.size(), QSize(entry.rect.w * 2, entry.rect.h * 2));
      QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(entry.rect.w, entry.rect.h));
      QVERIFY2(HasInk(pixmap), which);
    }
  }

  void spritesOfOneSizeAreAllDifferent() {
    // Every picture is told apart from its neighbours: no two tabs, states or marks alike.
    for (std::size_t i = 0; i < kAtlas.size(); ++i)
      for (std::size_t j = i + 1; j < kAtlas.size(); ++j) {
        // Sprites of different sizes cannot be equal, so only pairs of equal size are compared.
        if (kAtlas[i].rect.w != kAtlas[j].rect.w || kAtlas[i].rect.h != kAtlas[j].rect.h) continue;
        const QByteArray pair =
            QByteArray::number(static_cast<int>(i)) + " " + QByteArray::number(static_cast<int>(j));
        QVERIFY2(
            tSkin::Sprite(kAtlas[i].sprite).toImage() != tSkin::Sprite(kAtlas[j].sprite).toImage(),
            pair);
      }
  }

  void sheetsKeepTransparency() {
    // The knob's corners lie outside its round dial; the tray icon's too.
    for (tSprite sprite : {tSprite::KnobBackup, tSprite::TrayIcon}) {
      const QImage image = tSkin::Sprite(sprite).toImage().convertToFormat(QImage::Format_ARGB32);
      // The corner pixel must be fully transparent and the centre pixel fully opaque.
      QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
      QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    }
  }

  void busyAnimationsHaveTheirFrames() {
    // Kinds 1 to 6 index kKnobKinds from 0, so kind 1 reads entry 0.
    for (int kind = 1; kind <= 6; ++kind) {
      const qb::ui::tKnobAnimation& animation = tSkin::Knob(kind);
      const qb::ui::tKnobKind& expected = kKnobKinds[static_cast<std::size_t>(kind - 1)];
      QCOMPARE(static_cast<int>(animation.intro.size()), expected.intro);
      QCOMPARE(static_cast<int>(animation.loop.size()), expected.loop);
      QCOMPARE(static_cast<int>(animation.outro.size()), expected.outro);
      for (const auto* part : {&animation.intro, &animation.loop, &animation.outro})
        for (const QPixmap& frame : *part)
          CheckFrame(frame, qb::ui::kKnobFrameSize);
      // The highlight turns: frames of the loop differ from one another.
      QVERIFY(animation.loop[0].toImage() != animation.loop[4].toImage());
    }
    // Kinds outside 1 to 6 give empty animations.
    for (int kind : {0, 7}) {
      QVERIFY(tSkin::Knob(kind).loop.empty());
      QVERIFY(tSkin::Knob(kind).intro.empty());
    }
  }

  void animationsEndOnTheFaceOfTheirMode() {
    // The last outro frame is the still face, so that nothing jumps when the knob stops.
    const struct {
      int kind;
      tSprite face;
    } cases[] = {{1, tSprite::KnobRestore}, {2, tSprite::KnobBackup}, {3, tSprite::KnobBackup},
                 {4, tSprite::KnobRestore}, {5, tSprite::KnobBackup}, {6, tSprite::KnobRestore}};
    for (const auto& c : cases) {
      // The last outro frame is compared pixel for pixel with the still sprite of its mode.
      const QImage last = tSkin::Knob(c.kind).outro.back().toImage();
      QVERIFY2(last == tSkin::Sprite(c.face).toImage(), QByteArray::number(c.kind));
    }
  }

  void tintedSpritesTakeOneColourAndKeepTheirShape() {
    // The untinted sprite is the reference for the shape.
    const QImage plain =
        tSkin::Sprite(tSprite::CmdNeu).toImage().convertToFormat(QImage::Format_ARGB32);
    const QPixmap tinted = tSkin::Tinted(tSprite::CmdNeu, Qt::white);
    QCOMPARE(tinted.devicePixelRatio(), 2.0);
    const QImage image = tinted.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), plain.size());
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        // Every pixel keeps its alpha, and fully opaque pixels take exactly the tint colour, here
        // white. Partly transparent pixels are checked only for their alpha.
        QCOMPARE(qAlpha(image.pixel(x, y)), qAlpha(plain.pixel(x, y)));
        if (qAlpha(image.pixel(x, y)) == 255) QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
      }
  }

  void trayIconAnimates() {
    const auto& frames = tSkin::TrayFrames();
    QCOMPARE(static_cast<int>(frames.size()), qb::ui::kTrayFrameCount);
    for (const QPixmap& frame : frames)
      CheckFrame(frame, qb::ui::kTrayIconSize);
    // The first two frames must differ, so the icon visibly moves.
    QVERIFY(frames[0].toImage() != frames[1].toImage());
  }

  void missingOrDamagedDatabasesAreRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // Each row names a kind of damage and a piece of text that the error must contain.
    QTest::newRow("no files") << "none"
                              << "qbp1.cpd is in none of the folders";
    QTest::newRow("second file missing") << "no qbp2"
                                         << "qbp2.cpd is in none of the folders";
    QTest::newRow("not a database") << "garbage"
                                    << "not a zlib stream";
    QTest::newRow("cut short") << "cut"
                               << "cut short";
    QTest::newRow("picture missing") << "no picture 7"
                                     << "picture 7 is not in the database";
    QTest::newRow("picture of the wrong size") << "small sheet"
                                               << "instead of";
  }

  void missingOrDamagedDatabasesAreRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    // The good databases are taken from the built folder. An empty string means none was found,
    // which fails the test here.
    const std::string built = BuiltFolder();
    QVERIFY(!built.empty());
    qb::test::TempTree tree;
    const std::string folder = tree.MakeFolder("daten");
    const std::string qbp1 = folder + "/qbp1.cpd";
    QFile original(QString::fromStdString(built + "/qbp1.cpd"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray good = original.readAll();
    // qbp2 is copied in every case except "no qbp2", so the case "none" has qbp2 but lacks qbp1.
    if (damage != "no qbp2")
      QVERIFY(QFile::copy(QString::fromStdString(built + "/qbp2.cpd"),
                          QString::fromStdString(folder + "/qbp2.cpd")));
    std::string error;
    if (damage == "no qbp2") {
      // qbp1 is intact, but qbp2 was never copied.
      WriteRaw(qbp1, good);
    } else if (damage == "garbage") {
      WriteRaw(qbp1, QByteArray("not a picture database at all"));
    } else if (damage == "cut") {
      // Only the first half of the good bytes is written.
      WriteRaw(qbp1, good.left(good.size() / 2));
    } else if (damage == "no picture 7" || damage == "small sheet") {
      // The real pictures, with picture 7 left out or picture 0 shrunk.
      qb::tCheapPicDB db;
      QVERIFY2(db.Open(built + "/qbp1.cpd", error), error.c_str());
      // There are eight slots: pictures 0 to 4 and 7 are read, and slots 5 and 6 stay empty.
      std::vector<std::vector<std::uint8_t>> pictures(8);
      for (int i : {0, 1, 2, 3, 4, 7}) {
        const auto bytes = db.Picture(i, error);
        QVERIFY2(bytes, error.c_str());
        pictures[static_cast<std::size_t>(i)].assign(bytes->begin(), bytes->end());
      }
      if (damage == "no picture 7") pictures[7].clear();
      if (damage == "small sheet")
        pictures[0] = qb::EncodeBmp32(2, 2, std::vector<std::uint32_t>(4, 0xFF000000u));
      // The pictures are written as a database in place of qbp1.
      QVERIFY2(qb::WriteCheapPicDB(qbp1, pictures, error), error.c_str());
    }

    QVERIFY(tSkin::Loaded());
    // A sprite is taken from the earlier load, before the failing one.
    const QImage before = tSkin::Sprite(tSprite::Head).toImage();
    error.clear();
    // LoadFrom searches only the damaged folder. It must fail and put the reason into error.
    QVERIFY(!tSkin::LoadFrom({folder}, error));
    QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
    // What the earlier load gave stays.
    QVERIFY(tSkin::Loaded());
    QVERIFY(tSkin::Sprite(tSprite::Head).toImage() == before);
  }

  void dataDirectoryComesFirst() {
    const std::vector<std::string> folders = tSkin::SearchFolders();
    // There are at least two search folders, and the first is the program folder set in
    // initTestCase.
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.front(), qb::ProgramDir());
  }

 private:
  qb::test::TempTree home_;
};

QTEST_MAIN(SkinTest)
#include "skin_qtest.moc"
