/*
 * Loads every picture of the skin from the two picture databases and hands them out as pixmaps
 * with device pixel ratio 2. LoadFrom finds and opens each database in the given folders, decodes
 * each sheet of kSheets as BMP and checks its size against the atlas. It then cuts sprites, knob
 * animation parts and tray frames out of the sheets into a new state. That state replaces the
 * shared one only after every step succeeded, so a failed load keeps the earlier pictures. The
 * getters read the shared state and give null or empty results before a successful load.
 */
#include "ui/skin.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <memory>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "shell/core/cheap_pic_db.h"
#include "shell/core/paths.h"

namespace qb::ui {
namespace {

constexpr int kScale = 2;  // the sheets hold every picture at twice its logical size

struct tSkinState {
  std::array<QPixmap, kSpriteCount> sprites;
  std::array<tKnobAnimation, kKnobKinds.size()> knobs;
  std::vector<QPixmap> tray;
};

// The state lives in a function-local static and stays null until a LoadFrom succeeds.
std::unique_ptr<tSkinState>& State() {
  static std::unique_ptr<tSkinState> state;
  return state;
}

const char* DatabaseName(int database) {
  // Any number other than 1 names the second database.
  return database == 1 ? "qbp1.cpd" : "qbp2.cpd";
}

// The first folder that holds the database; empty with a reason when none does.
std::string FindDatabase(const std::vector<std::string>& folders, int database,
                         std::string& error) {
  for (const std::string& folder : folders) {
    // Empty folder entries are skipped but still appear in the error message.
    if (folder.empty()) continue;
    const std::string path = JoinPath(folder, DatabaseName(database));
    if (IsExistingFile(path)) return path;
  }
  // With two folders A and B the message ends "... is in none of the folders: A, B".
  error = std::string(DatabaseName(database)) + " is in none of the folders";
  for (std::size_t i = 0; i < folders.size(); ++i)
    error += (i == 0 ? ": " : ", ") + folders[i];
  return {};
}

QPixmap Cut(const QImage& sheet, const tRect& r) {
  QPixmap pixmap =
      QPixmap::fromImage(sheet.copy(r.x * kScale, r.y * kScale, r.w * kScale, r.h * kScale));
  pixmap.setDevicePixelRatio(kScale);
  return pixmap;
}

std::vector<QPixmap> KnobFrames(const QImage& tiles, int first, int count) {
  std::vector<QPixmap> frames;
  frames.reserve(static_cast<std::size_t>(count));
  for (int f = first; f < first + count; ++f)
    frames.push_back(Cut(tiles, KnobFrameRect(f)));
  return frames;
}

}  // namespace

std::vector<std::string> tSkin::SearchFolders() {
  std::vector<std::string> folders = {ProgramDir(), SharedDataDirectory()};
#ifdef QUILLBANK_BUILD_DATA_DIR
  // The build tree's folder comes last, after the program and shared data folders.
  folders.push_back(QUILLBANK_BUILD_DATA_DIR);
#endif
  return folders;
}

bool tSkin::Load(std::string& error) {
  return LoadFrom(SearchFolders(), error);
}

bool tSkin::LoadFrom(const std::vector<std::string>& folders, std::string& error) {
  std::array<tCheapPicDB, 2> databases;
  // Database 1 is found and opened before database 2, and the first failure returns with the error
  // that FindDatabase or Open wrote.
  for (int database = 1; database <= 2; ++database) {
    const std::string path = FindDatabase(folders, database, error);
    if (path.empty()) return false;
    if (!databases[database - 1].Open(path, error)) return false;
  }

  std::array<QImage, kSheetCount> sheets;
  for (int id = 0; id < kSheetCount; ++id) {
    const tSheet& sheet = kSheets[id];
    std::string reason;
    // sheet.database is 1 or 2, so subtracting 1 indexes the array.
    const auto bytes = databases[sheet.database - 1].Picture(sheet.picture, reason);
    if (!bytes) {
      error = std::string(DatabaseName(sheet.database)) + ": " + reason;
      return false;
    }
    QImage image = QImage::fromData(bytes->data(), static_cast<int>(bytes->size()), "BMP");
    if (image.isNull()) {
      error = std::string(DatabaseName(sheet.database)) + ": picture " +
              std::to_string(sheet.picture) + " cannot be decoded";
      return false;
    }
    // The exact size check keeps every cut inside the image: the head sheet of 628 × 72 logical
    // pixels must be 1256 × 144.
    if (image.width() != sheet.width * kScale || image.height() != sheet.height * kScale) {
      error = std::string(DatabaseName(sheet.database)) + ": picture " +
              std::to_string(sheet.picture) + " (" + sheet.name + ") is " +
              std::to_string(image.width()) + " x " + std::to_string(image.height()) +
              " pixels instead of " + std::to_string(sheet.width * kScale) + " x " +
              std::to_string(sheet.height * kScale);
      return false;
    }
    // Every sheet is brought to premultiplied ARGB, the format Tinted also paints in.
    sheets[id] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }

  // The new pictures are built apart from the shared state, which stays in use until the move
  // below.
  auto state = std::make_unique<tSkinState>();
  for (const tSpriteEntry& entry : kAtlas)
    state->sprites[static_cast<std::size_t>(entry.sprite)] = Cut(sheets[entry.sheet], entry.rect);
  const QImage& tiles = sheets[kSheetTiles];
  for (std::size_t k = 0; k < kKnobKinds.size(); ++k) {
    const tKnobKind& kind = kKnobKinds[k];
    tKnobAnimation& animation = state->knobs[k];
    // The three parts lie one after another in the frame grid; kind 1 (first 2, intro 8, loop 16,
    // outro 4) takes frames 2–9, 10–25 and 26–29.
    animation.intro = KnobFrames(tiles, kind.first, kind.intro);
    animation.loop = KnobFrames(tiles, kind.first + kind.intro, kind.loop);
    animation.outro = KnobFrames(tiles, kind.first + kind.intro + kind.loop, kind.outro);
  }
  for (int f = 0; f < kTrayFrameCount; ++f)
    state->tray.push_back(Cut(tiles, TrayFrameRect(f)));
  // The swap happens only here, after every sheet and cut succeeded.
  State() = std::move(state);
  return true;
}

bool tSkin::Loaded() {
  return State() != nullptr;
}

QPixmap tSkin::Sprite(tSprite sprite) {
  const auto index = static_cast<std::size_t>(sprite);
  // An index past the sprite count also gives a null pixmap.
  if (!State() || index >= kSpriteCount) return {};
  return State()->sprites[index];
}

QPixmap tSkin::Tinted(tSprite sprite, const QColor& colour) {
  const QPixmap source = Sprite(sprite);
  if (source.isNull()) return {};
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&image);
    // SourceIn gives each pixel the fill colour while it keeps the pixel's own coverage, so the
    // outline stays and only the colour changes.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
  }
  QPixmap tinted = QPixmap::fromImage(image);
  // The ratio is set again so the tinted pixmap has the sprite's logical size.
  tinted.setDevicePixelRatio(kScale);
  return tinted;
}

const tKnobAnimation& tSkin::Knob(int kind) {
  static const tKnobAnimation none;
  // Kinds 1..6 map to indexes 0..5; any other kind, or a call before loading, gets the static
  // empty animation, whose reference stays valid.
  if (!State() || kind < 1 || kind > static_cast<int>(kKnobKinds.size())) return none;
  return State()->knobs[static_cast<std::size_t>(kind - 1)];
}

const std::vector<QPixmap>& tSkin::TrayFrames() {
  static const std::vector<QPixmap> none;
  // Before a successful load this is the static empty list, which has no frames.
  if (!State()) return none;
  return State()->tray;
}

}  // namespace qb::ui
