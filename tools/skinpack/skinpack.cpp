// quillbank-skinpack: draws the skin's SVG pictures into the sheets of the atlas and writes
// the picture databases.
//
//   quillbank-skinpack SVG-FOLDER OUTPUT-FOLDER [--preview PNG-FOLDER]
//
// Every sprite of ui/skin_atlas.h is drawn from its SVG at twice its logical size into its
// sheet. The knob's frames and the tray icon's frames are put together from layers (the
// dial, the ring in each mode's colour, the turning highlight, the middle icons). Each
// sheet is stored as a 32-bit BMP that keeps the alpha channel; QImage's own BMP writer
// drops alpha (it writes 24 bits), so the bitmap is encoded by the core's EncodeBmp32,
// which Qt's BMP reader reads back with alpha.
//
// --preview also writes each sheet as PNG at 2× and 1× over the window's surface colour,
// for looking at.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/cheap_pic_db.h"
#include "ui/skin_atlas.h"

namespace {

using qb::ui::kKnobFrameSize;
using qb::ui::kKnobKinds;
using qb::ui::kSheets;
using qb::ui::tRect;

constexpr int kScale = 2;
const QColor kSurface(0xF6, 0xF7, 0xF9);

struct tFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QRectF Scaled(const tRect& r) {
  return QRectF(r.x * kScale, r.y * kScale, r.w * kScale, r.h * kScale);
}

// The SVG sources, each read once.
class tSources {
 public:
  explicit tSources(QString folder) : folder_(std::move(folder)) {}

  // The renderer of `name`, whose view box must be `w` × `h`.
  QSvgRenderer& Get(const std::string& name, int w, int h) {
    auto found = renderers_.find(name);
    if (found == renderers_.end()) {
      const QString path = QDir(folder_).filePath(QString::fromStdString(name));
      auto renderer = std::make_unique<QSvgRenderer>(path);
      if (!renderer->isValid()) throw tFailure(path.toStdString() + ": not a readable SVG");
      found = renderers_.emplace(name, std::move(renderer)).first;
    }
    const QRectF box = found->second->viewBoxF();
    if (box.width() != w || box.height() != h)
      throw tFailure(name + ": its view box is " + std::to_string(box.width()) + " x " +
                     std::to_string(box.height()) + ", the atlas gives it " + std::to_string(w) +
                     " x " + std::to_string(h));
    return *found->second;
  }

 private:
  QString folder_;
  std::map<std::string, std::unique_ptr<QSvgRenderer>> renderers_;
};

QImage Transparent(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// One layer drawn alone at twice `size`, turned by `angle` degrees about its middle.
QImage Layer(QSvgRenderer& renderer, int size, double angle = 0) {
  QImage image = Transparent(size * kScale, size * kScale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double middle = size * kScale / 2.0;
  p.translate(middle, middle);
  p.rotate(angle);
  p.translate(-middle, -middle);
  renderer.render(&p, QRectF(0, 0, size * kScale, size * kScale));
  return image;
}

// The middle of the knob: a cloud (or none) and the mark drawn on it (an arrow, or the
// whole icon of an operation).
struct tKnobIcon {
  const char* cloud;  // null: the mark is the whole icon
  const char* mark;
};

// One frame of the knob: the dial, the ring blended from one colour to the other, the
// highlight, and the middle icon turning from one into the other.
struct tKnobFrame {
  const char* ringFrom;
  const char* ringTo;
  double ringBlend;  // 0: ringFrom only, 1: ringTo only
  tKnobIcon iconFrom;
  tKnobIcon iconTo;
  double iconBlend;  // 0: iconFrom only, 1: iconTo only
  double highlightAngle;
  double highlightOpacity;  // 0: no highlight
};

// `from` blended into `to` by `t`: each pixel is (1 - t) × from + t × to, so that a ring
// drawn in two colours turns from one into the other, and exactly `from` at 0 and `to` at 1.
QImage Mix(const QImage& from, const QImage& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  // Per channel of the premultiplied pixels (QPainter's Plus mode with an opacity does not
  // add up to the full alpha).
  QImage mixed = Transparent(from.width(), from.height());
  auto lerp = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
  for (int y = 0; y < mixed.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(from.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(to.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(mixed.scanLine(y));
    for (int x = 0; x < mixed.width(); ++x)
      out[x] = qRgba(lerp(qRed(a[x]), qRed(b[x])), lerp(qGreen(a[x]), qGreen(b[x])),
                     lerp(qBlue(a[x]), qBlue(b[x])), lerp(qAlpha(a[x]), qAlpha(b[x])));
  }
  return mixed;
}

// The first image fades out, then the second fades in: marks that would cross (an arrow
// up and one down) never show at once.
QImage FadeThrough(const QImage& from, const QImage& to, double t) {
  const QImage none = Transparent(from.width(), from.height());
  return t < 0.5 ? Mix(from, none, 2 * t) : Mix(none, to, 2 * t - 1);
}

QImage DrawKnobFrame(tSources& sources, const tKnobFrame& f) {
  const int n = kKnobFrameSize;
  auto layer = [&](const char* name, double angle = 0) {
    return name ? Layer(sources.Get(name, n, n), n, angle) : Transparent(n * kScale, n * kScale);
  };
  auto icon = [&](const tKnobIcon& i) {
    QImage image = layer(i.cloud);
    QPainter p(&image);
    p.drawImage(0, 0, layer(i.mark));
    return image;
  };
  QImage frame = Transparent(n * kScale, n * kScale);
  QPainter p(&frame);
  p.drawImage(0, 0, layer("knob-face.svg"));
  p.drawImage(0, 0, Mix(layer(f.ringFrom), layer(f.ringTo), f.ringBlend));
  if (f.highlightOpacity > 0) {
    p.setOpacity(f.highlightOpacity);
    p.drawImage(0, 0, layer("knob-highlight.svg", f.highlightAngle));
    p.setOpacity(1);
  }
  if (f.iconFrom.cloud && f.iconTo.cloud) {
    // The cloud stays and takes the new colour; only the arrows change.
    p.drawImage(0, 0, Mix(layer(f.iconFrom.cloud), layer(f.iconTo.cloud), f.iconBlend));
    p.drawImage(0, 0, FadeThrough(layer(f.iconFrom.mark), layer(f.iconTo.mark), f.iconBlend));
  } else {
    p.drawImage(0, 0, FadeThrough(icon(f.iconFrom), icon(f.iconTo), f.iconBlend));
  }
  return frame;
}

constexpr const char* kRingBackup = "knob-ring-backup.svg";
constexpr const char* kRingRestore = "knob-ring-restore.svg";
constexpr tKnobIcon kIconBackup = {"knob-cloud-backup.svg", "knob-arrow-up.svg"};
constexpr tKnobIcon kIconRestore = {"knob-cloud-restore.svg", "knob-arrow-down.svg"};
constexpr tKnobIcon kIconCount = {nullptr, "knob-icon-count.svg"};
constexpr tKnobIcon kIconDelete = {nullptr, "knob-icon-delete.svg"};

// What each busy animation shows. A switch (kinds 1, 2) blends ring and icon from the old
// mode to the new one in its intro; the others show the operation's icon in their loop,
// faded in from and back out to the face of the mode.
struct tKnobRecipe {
  const char* ringFrom;
  const char* ringTo;
  tKnobIcon iconFace;  // the face's icon before the intro (and after the outro of 3..6)
  tKnobIcon iconWork;  // the icon during the loop
};
constexpr tKnobRecipe kRecipes[6] = {
    {kRingBackup, kRingRestore, kIconBackup, kIconRestore},
    {kRingRestore, kRingBackup, kIconRestore, kIconBackup},
    {kRingBackup, kRingBackup, kIconBackup, kIconBackup},
    {kRingRestore, kRingRestore, kIconRestore, kIconRestore},
    {kRingBackup, kRingBackup, kIconBackup, kIconCount},
    {kRingRestore, kRingRestore, kIconRestore, kIconDelete},
};

// The highlight turns one step per frame, once round in the loop.
constexpr double kStepAngle = 360.0 / qb::ui::kKnobLoopFrames;

void DrawKnob(tSources& sources, QPainter& sheet) {
  auto place = [&](int frame, const QImage& image) {
    sheet.drawImage(Scaled(qb::ui::KnobFrameRect(frame)).topLeft(), image);
  };
  place(0,
        DrawKnobFrame(sources, {kRingBackup, kRingBackup, 0, kIconBackup, kIconBackup, 0, 0, 0}));
  place(1, DrawKnobFrame(sources,
                         {kRingRestore, kRingRestore, 0, kIconRestore, kIconRestore, 0, 0, 0}));
  for (std::size_t k = 0; k < kKnobKinds.size(); ++k) {
    const qb::ui::tKnobKind& kind = kKnobKinds[k];
    const tKnobRecipe& r = kRecipes[k];
    const bool isSwitch = std::string_view(r.ringFrom) != r.ringTo;
    for (int s = 0; s < kind.Frames(); ++s) {
      const double angle = (s - kind.intro) * kStepAngle;
      tKnobFrame f{r.ringFrom, r.ringTo, 1, r.iconFace, r.iconWork, 1, angle, 1};
      if (s < kind.intro) {
        const double t = double(s + 1) / kind.intro;
        f.ringBlend = t;
        f.iconBlend = t;
        f.highlightOpacity = t;
      } else if (s >= kind.intro + kind.loop) {
        const int o = s - kind.intro - kind.loop + 1;  // 1..outro
        const double left = 1.0 - double(o) / kind.outro;
        f.highlightOpacity = left;
        // The work icon goes back to the face's icon; a switch stays in its new mode.
        if (!isSwitch) f.iconBlend = left;
      }
      place(kind.first + s, DrawKnobFrame(sources, f));
    }
  }
}

void DrawTray(tSources& sources, QPainter& sheet) {
  const int n = qb::ui::kTrayIconSize;
  for (int f = 0; f < qb::ui::kTrayFrameCount; ++f) {
    QImage frame = Transparent(n * kScale, n * kScale);
    {
      QPainter p(&frame);
      p.drawImage(0, 0, Layer(sources.Get("tray-face.svg", n, n), n));
      p.drawImage(
          0, 0,
          Layer(sources.Get("tray-highlight.svg", n, n), n, f * 360.0 / qb::ui::kTrayFrameCount));
    }
    sheet.drawImage(Scaled(qb::ui::TrayFrameRect(f)).topLeft(), frame);
  }
}

QImage DrawSheet(tSources& sources, int id) {
  const qb::ui::tSheet& sheet = kSheets[id];
  QImage image = Transparent(sheet.width * kScale, sheet.height * kScale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const qb::ui::tSpriteEntry& entry : qb::ui::kAtlas) {
    if (entry.sheet != id || entry.source == nullptr) continue;
    sources.Get(entry.source, entry.rect.w, entry.rect.h).render(&p, Scaled(entry.rect));
  }
  if (id == qb::ui::kSheetTiles) {
    DrawKnob(sources, p);
    DrawTray(sources, p);
  }
  return image;
}

std::vector<std::uint8_t> ToBmp(const QImage& sheet) {
  const QImage plain = sheet.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(plain.width()) * plain.height());
  for (int y = 0; y < plain.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
    pixels.insert(pixels.end(), row, row + plain.width());
  }
  return qb::EncodeBmp32(plain.width(), plain.height(), pixels);
}

void WritePreview(const QImage& sheet, const QString& folder, const char* name) {
  QImage over(sheet.size(), QImage::Format_ARGB32_Premultiplied);
  over.fill(kSurface);
  {
    QPainter p(&over);
    p.drawImage(0, 0, sheet);
  }
  const QString base = QDir(folder).filePath(QString::fromUtf8(name));
  if (!over.save(base + "@2x.png", "PNG"))
    throw tFailure("cannot write " + (base + "@2x.png").toStdString());
  const QImage small =
      over.scaled(over.size() / kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (!small.save(base + "@1x.png", "PNG"))
    throw tFailure("cannot write " + (base + "@1x.png").toStdString());
}

int Run(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--preview")) {
    std::fprintf(stderr,
                 "usage: quillbank-skinpack SVG-FOLDER OUTPUT-FOLDER [--preview PNG-FOLDER]\n");
    return 2;
  }
  tSources sources(QString::fromLocal8Bit(argv[1]));
  const std::string output = argv[2];
  const QString preview = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
  if (!preview.isEmpty() && !QDir().mkpath(preview))
    throw tFailure("cannot make " + preview.toStdString());

  std::vector<std::vector<std::uint8_t>> databases[2];
  for (int id = 0; id < qb::ui::kSheetCount; ++id) {
    const qb::ui::tSheet& sheet = kSheets[id];
    const QImage image = DrawSheet(sources, id);
    if (!preview.isEmpty()) WritePreview(image, preview, sheet.name);
    auto& pictures = databases[sheet.database - 1];
    if (pictures.size() <= static_cast<std::size_t>(sheet.picture))
      pictures.resize(static_cast<std::size_t>(sheet.picture) + 1);
    pictures[static_cast<std::size_t>(sheet.picture)] = ToBmp(image);
  }
  for (int database = 1; database <= 2; ++database) {
    const std::string path = output + "/qbp" + std::to_string(database) + ".cpd";
    std::string error;
    if (!qb::WriteCheapPicDB(path, databases[database - 1], error)) throw tFailure(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Pictures are drawn into images only (no text, no screen): no GUI application is needed,
  // and the build may run where there is no display.
  QCoreApplication app(argc, argv);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillbank-skinpack: %s\n", e.what());
    return 1;
  }
}
