// The stored formats, held to docs/formats.md by files on disk: the index, the account file
// and a stored object in tests/data/golden/ were made once by the program (see the README
// there), and a reader written from the document alone (below; it shares no code with the
// program's readers) checks them byte for byte. The program must still write the same bytes
// and read what the document's reader reads. Broken variants of each, made from the golden
// files by the recipes of the tables below, must give exactly the result their row names.
//
// QUILLBANK_WRITE_GOLDEN=1 makes the files anew (the golden ones, the broken ones and the
// fuzz seeds) instead of comparing the writer's bytes with them.

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/base64.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/index_file.h"
#include "engine/model_roots.h"
#include "engine/payload_codec.h"
#include "model/regel.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "storage/account_file.h"
#include "support/fake_host.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using Bytes = std::string;

// The golden files sit in the source tree rather than a build folder, so QUILLBANK_WRITE_GOLDEN=1
// rewrites the very copies that later runs compare against.
const std::string kGolden = std::string(QUILLBANK_SOURCE_DIR) + "/tests/data/golden";
// Each fuzz harness gets one seed per format under this folder, written by
// TheProgramWritesTheGoldenBytes in writing mode.
const std::string kSeeds = std::string(QUILLBANK_SOURCE_DIR) + "/fuzz/seeds";

// Only the exact value "1" turns writing on; an unset variable, an empty value, "0" or "true" all
// leave every test comparing.
bool Writing() {
  const char* value = std::getenv("QUILLBANK_WRITE_GOLDEN");
  return value && std::string(value) == "1";
}

// Parent folders are made first because broken/ and the seed folders may not exist yet; the parent
// is everything before the last slash.
void Save(const std::string& path, const Bytes& bytes) {
  CreateFolders(path.substr(0, path.rfind('/')));
  // An ASSERT in a void helper ends only this helper; the calling test goes on, but the failure is
  // recorded with the path that could not be replaced.
  ASSERT_TRUE(ReplaceFileAtomically(path, bytes)) << path;
}

// ---- the document's reader ----

std::string Md5Hex(const Bytes& bytes) {
  // The digest comes out as 32 uppercase hex digits; kKeyCheck is built this way, which is where
  // the 32 digits counted by the account recipes come from.
  std::array<std::uint8_t, 16> digest{};
  CryptoPP::Weak::MD5().CalculateDigest(
      digest.data(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string hex;
  for (const std::uint8_t b : digest) {
    // Each byte gives two digits, high nibble first, so 0x3A becomes "3A".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

// This is the same digest as Md5Hex, but in Base64 with line breaks off (the false argument).
// Sixteen bytes always give 24 characters ending in "==", the form of every content check in the
// golden model.
std::string Md5Base64(const Bytes& bytes) {
  std::array<std::uint8_t, 16> digest{};
  CryptoPP::Weak::MD5().CalculateDigest(
      digest.data(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string text;
  CryptoPP::StringSource source(digest.data(), digest.size(), true,
                                new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

// "Cipher: Blowfish on 8-byte blocks ... F0 = E(FF..FF). For each full block: C = E(P xor F),
// F = C xor F. A final partial block of r bytes is XORed with the first r bytes of E(F)."
Bytes ObjectCipher(const std::string& keyCheck, const Bytes& in, bool encrypt) {
  // The Blowfish key is the 32-byte RIPEMD-256 digest of the key-check text, so another key word
  // yields an unrelated key and a garbled magic.
  std::array<std::uint8_t, 32> key{};
  CryptoPP::RIPEMD256().CalculateDigest(
      key.data(), reinterpret_cast<const std::uint8_t*>(keyCheck.data()), keyCheck.size());
  CryptoPP::BlowfishEncryption e(key.data(), key.size());
  CryptoPP::BlowfishDecryption d(key.data(), key.size());
  std::uint8_t f[8];
  // F starts as all FF bytes enciphered once; encryption and decryption both begin from this same
  // F0.
  std::memset(f, 0xFF, 8);
  e.ProcessBlock(f);
  Bytes out(in.size(), '\0');
  std::size_t at = 0;
  // Only full blocks pass through here, and a tail under 8 bytes is handled after the loop. The
  // output is therefore as long as the input: 21 bytes give two blocks and a 5-byte tail.
  for (; at + 8 <= in.size(); at += 8) {
    std::uint8_t block[8], c[8];
    std::memcpy(block, in.data() + at, 8);
    if (encrypt) {
      for (int i = 0; i < 8; ++i)
        block[i] ^= f[i];
      e.ProcessBlock(block, c);
      std::memcpy(out.data() + at, c, 8);
    } else {
      // The ciphertext block is saved before decryption overwrites block, because the next F is
      // derived from the ciphertext in both directions.
      std::memcpy(c, block, 8);
      d.ProcessBlock(block);
      for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<char>(block[i] ^ f[i]);
    }
    // Here c holds the ciphertext block in both directions: the output when encrypting, the saved
    // input when decrypting.
    for (int i = 0; i < 8; ++i)
      f[i] = c[i] ^ f[i];
  }
  // The tail is XORed with E(F) instead of enciphered, so encrypting and decrypting a tail are the
  // same step.
  if (at < in.size()) {
    std::uint8_t pad[8];
    e.ProcessBlock(f, pad);
    for (std::size_t i = 0; at + i < in.size(); ++i)
      out[at + i] = static_cast<char>(in[at + i] ^ pad[i]);
  }
  return out;
}

// A whole zlib stream is inflated from memory in 4 KiB pieces. Failures are reported as EXPECT
// failures, and whatever was inflated so far is still returned.
Bytes Inflate(const Bytes& compressed) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  Bytes out;
  char piece[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  // The loop ends on Z_STREAM_END, on an error, or on Z_BUF_ERROR when the input runs out early;
  // only Z_STREAM_END passes the check below.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  // Input left unread after the stream's end means extra bytes followed it.
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
  inflateEnd(&z);
  return out;
}

// Reads records from plain bytes as the document's "Records" table gives them, and writes
// what it read as text lines; the offsets of named records are kept for the recipes.
class DocReader {
 public:
  // The reader keeps a reference to the bytes, so the caller's string must outlive it; at lets
  // reading begin partway in.
  explicit DocReader(const Bytes& bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {
    // Seventeen significant digits make each double print so that it reads back exactly, while
    // short values still print short: 46001.25 as "46001.25" and 45000.0 as "45000".
    text << std::setprecision(17);
  }

  std::size_t At() const { return at_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  // Mark fills this during a full read, and the broken-index recipes then look up where to write.
  std::map<std::string, std::size_t> offsets;
  std::ostringstream text;

  Bytes Take(std::size_t count) {
    // The check compares against the remaining bytes rather than at_ + count, so a huge count
    // cannot wrap as long as at_ starts within the bytes. On a throw, at_ is left unchanged.
    if (count > bytes_.size() - at_)
      throw std::runtime_error("past the end at " + std::to_string(at_));
    Bytes part = bytes_.substr(at_, count);
    at_ += count;
    return part;
  }
  std::int32_t Integer() {
    const Bytes b = Take(4);
    // Byte 0 is the lowest. The value is assembled unsigned and cast only at the end, so FF FF FF
    // FF reads as -1 and 30 01 00 00 as 304.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[0])) |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[1])) << 8 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[2])) << 16 |
        static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24);
  }
  bool Boolean() {
    const std::uint8_t b = Byte();
    // Only 0 and 1 are accepted; any other byte throws instead of reading as true.
    if (b > 1) throw std::runtime_error("a Boolean of " + std::to_string(b));
    return b == 1;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Take(1)[0]); }
  double Double() {
    const Bytes b = Take(8);
    std::uint64_t bits = 0;
    // The loop walks from byte 7 down so that byte 0 lands in the lowest bits, little-endian like
    // Integer, then copies those bits into the double unchanged.
    for (int i = 7; i >= 0; --i)
      bits = bits << 8 | static_cast<std::uint8_t>(b[i]);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
  std::string String() {
    const std::uint8_t prefix = Byte();
    // In the short form, FA is followed by one length byte, so it holds 0 to 255 bytes of text.
    if (prefix == 0xFA) return Take(Byte());
    if (prefix == 0x8B) {
      const std::int32_t length = Integer();
      // A long form may not carry a length the short form could hold, so 8B with a length under
      // 256 is rejected, and negative lengths fail the same test. The long name's 304 passes.
      if (length < 256) throw std::runtime_error("a long string of " + std::to_string(length));
      return Take(static_cast<std::size_t>(length));
    }
    throw std::runtime_error("string prefix " + std::to_string(prefix));
  }
  // Marks the next record's offset.
  void Mark(const std::string& name) { offsets.emplace(name, at_); }

 private:
  const Bytes& bytes_;
  std::size_t at_;
};

// The name is wrapped in double quotes for the text lines; nothing inside it is escaped.
std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// "Folder: String name; Integer F, F files; Integer D, D folders (depth first). File: String
// name; Integer V, V versions. Version: Integer size, Integer stored size, Double file time,
// Double backup time, Integer object number, String content check, Boolean missing, Byte
// kind (1..6)."
void DocFolder(DocReader& r, int depth) {
  // Indentation is two spaces per level. Depth 0 is the outermost folder, depth 1 is "/", depth 2
  // holds "home" and "srv", depth 3 "anna" and depth 4 "Fotos".
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  // Each mark name carries the depth, and emplace keeps the first offset stored under a name. So
  // "file count 3" is the file count of the first folder read at depth 3, not the last.
  r.Mark("folder name " + std::to_string(depth));
  const std::string name = r.String();
  r.text << indent << "folder " << Quoted(name) << "\n";
  r.Mark("file count " + std::to_string(depth));
  const std::int32_t files = r.Integer();
  // A negative count runs no pass, and reading goes on with whatever field follows.
  for (std::int32_t f = 0; f < files; ++f) {
    r.Mark("file name " + std::to_string(depth));
    const std::string fileName = r.String();
    r.text << indent << "  file " << Quoted(fileName) << "\n";
    r.Mark("version count " + std::to_string(depth));
    const std::int32_t versions = r.Integer();
    for (std::int32_t v = 0; v < versions; ++v) {
      r.Mark("version " + std::to_string(depth));
      const std::int32_t size = r.Integer();
      const std::int32_t stored = r.Integer();
      const double fileTime = r.Double();
      const double backupTime = r.Double();
      const std::int32_t number = r.Integer();
      const std::string check = r.String();
      // The mark sits right before the one-byte flag so that a recipe can overwrite just that
      // byte; the golden model's only missing version is at depth 4.
      r.Mark("missing " + std::to_string(depth));
      const bool missing = r.Boolean();
      const int kind = r.Byte();
      // Kinds outside 1..6 throw; the golden versions use 1, 3, 2 and 6.
      if (kind < 1 || kind > 6) throw std::runtime_error("kind " + std::to_string(kind));
      r.text << indent << "    version " << number << " size " << size << " stored " << stored
             << " file time " << fileTime << " backup time " << backupTime << " check " << check
             << (missing ? " missing" : "") << " kind " << kind << "\n";
    }
  }
  // The folder count follows this folder's files, and each sub-folder is then read completely
  // before the next one starts.
  r.Mark("folder count " + std::to_string(depth));
  const std::int32_t dirs = r.Integer();
  for (std::int32_t d = 0; d < dirs; ++d)
    DocFolder(r, depth + 1);
}

// The index's plain sequence, as the document's "Index" table gives it.
std::string DocIndex(DocReader& r) {
  // The magic is the first 8 plain bytes, compared whole; under another key word they decrypt to
  // something else.
  const Bytes magic = r.Take(8);
  if (magic != Bytes("\x22\x0C\x40\x63\xAA\xDE\x58\x7D", 8)) throw std::runtime_error("magic");
  // The file type occupies bytes 8..11, the version 12..15 and the sub-version 16..19; the
  // newer-version recipes write at 12 and 16.
  if (r.Integer() != 305419896) throw std::runtime_error("file type");
  r.text << "version " << r.Integer();
  r.text << " sub-version " << r.Integer() << "\n";
  // The flag at byte 20 must be false in an index, whereas the account file requires it true.
  if (r.Boolean()) throw std::runtime_error("scrambled");
  // The last number occupies bytes 21..24 and the four figures 25..40, so the outermost folder's
  // name begins at byte 41.
  r.Mark("last number");
  r.text << "last number " << r.Integer() << "\n";
  r.text << "free KB " << r.Integer();
  r.text << " free files " << r.Integer();
  r.text << " total KB " << r.Integer();
  r.text << " total files " << r.Integer() << "\n";
  DocFolder(r, 0);
  r.Mark("set count");
  const std::int32_t sets = r.Integer();
  // Exactly six rule sets are required; a count of 7 throws here before any set's bytes are read.
  if (sets != 6) throw std::runtime_error("sets " + std::to_string(sets));
  // "Rule set: String name, Byte kind, Integer 0, Integer R, R rules. Rule: String name,
  // Integer P, P primitive rules. Primitive rule: String folder, Boolean with sub-folders,
  // Integer M (at least 1), M strings."
  for (int set = 1; set <= 6; ++set) {
    // The set's name is read only to move past it and does not appear in the text.
    r.String();
    // Each set's kind byte must equal its position, 1 to 6, so the sets cannot be reordered.
    if (r.Byte() != set) throw std::runtime_error("set kind");
    if (r.Integer() != 0) throw std::runtime_error("set zero");
    r.Mark("rule count " + std::to_string(set));
    const std::int32_t rules = r.Integer();
    for (std::int32_t i = 0; i < rules; ++i) {
      r.text << "set " << set << " rule " << Quoted(r.String()) << "\n";
      const std::int32_t prims = r.Integer();
      for (std::int32_t p = 0; p < prims; ++p) {
        const std::string folder = r.String();
        const bool sub = r.Boolean();
        // Only the first part read, in set 1's first rule, keeps this mark, since emplace does not
        // replace an offset already stored.
        r.Mark("mask count");
        const std::int32_t masks = r.Integer();
        // A part with no mask throws.
        if (masks < 1) throw std::runtime_error("no mask");
        r.text << "  part " << Quoted(folder) << (sub ? " with sub-folders" : "") << " masks";
        for (std::int32_t m = 0; m < masks; ++m)
          r.text << " " << Quoted(r.String());
        r.text << "\n";
      }
    }
  }
  // Every byte must be consumed, and trailing bytes throw instead of being ignored.
  if (!r.AtEnd()) throw std::runtime_error("bytes after the rule sets");
  return r.text.str();
}

// The account file: header with flag 01 and the key block, then the scrambled body.
struct DocAccount {
  // The readable dump of the header and body, compared against kExpectedAccountText.
  std::string text;
  // The key for the first body byte, taken before any stepping.
  std::uint8_t key = 0;
};

DocAccount ReadDocAccount(const Bytes& file) {
  DocReader header(file);
  if (header.Take(8) != Bytes("\x22\x0C\x40\x63\xAA\xDE\x58\x7D", 8))
    throw std::runtime_error("magic");
  std::ostringstream text;
  text << "file type " << header.Integer();
  text << " version " << header.Integer();
  text << " sub-version " << header.Integer() << "\n";
  // An account file must carry the scrambled flag, the reverse of what the index requires.
  if (!header.Boolean()) throw std::runtime_error("not scrambled");
  // The key block is bytes 21..31, so the body starts at byte 32.
  const Bytes block = header.Take(11);
  // "key bit i is bit i of block byte p(i), with p = 5, 1, 0, 10, 9, 3, 6, 8"
  static constexpr int kP[8] = {5, 1, 0, 10, 9, 3, 6, 8};
  std::uint8_t key = 0;
  // Bit i of the key comes only from bit i of block byte kP[i]. If block[5] is odd, the key's bit
  // 0 is set, whatever the rest of block[5] holds.
  for (int i = 0; i < 8; ++i)
    key |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(block[kP[i]]) & (1u << i));
  // This copy is kept for the result before the loop steps key through every body byte.
  const std::uint8_t first = key;
  Bytes body = file.substr(header.At());
  // Each byte is XORed with the current key, then the key steps. From key 0 the next key is ((0 ^
  // 491) * 7 + 29) % 256 = 3466 % 256 = 138. The XOR happens in int, so the value before the
  // modulo can exceed 255.
  for (char& c : body) {
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    key = static_cast<std::uint8_t>(((key ^ 491) * 7 + 29) % 256);
  }
  // The fields are read in this order: key check, host, user, password, root folder, passive flag,
  // backup folder.
  DocReader r(body);
  text << "key check " << r.String() << "\n";
  text << "host " << r.String() << "\n";
  text << "user " << r.String() << "\n";
  text << "password " << r.String() << "\n";
  text << "root folder " << r.String() << "\n";
  text << "passive " << (r.Boolean() ? "yes" : "no") << "\n";
  text << "backup folder " << r.String() << "\n";
  // Trailing bytes throw here, although the program's loader accepts them, as
  // account-trailing-bytes shows.
  if (!r.AtEnd()) throw std::runtime_error("bytes after the backup folder");
  return {text.str(), first};
}

// ---- what the golden files hold ----

constexpr const char* kKeyWord = "Goldene Regel 2026";
// The key check is the key word's MD5 as uppercase hex, so every cipher call in this file is keyed
// on those 32 digits.
const std::string kKeyCheck = Md5Hex(kKeyWord);

// The text is forty lines with umlauts in UTF-8. Its size and MD5 feed both the stored object and
// version 1 of the golden index.
std::string Brief() {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += "Zeile " + std::to_string(i) + ": Sehr geehrte Damen und Herren, Grüße aus Köln.\n";
  return text;
}

// The name is 300 letters plus ".txt", 304 bytes, over 255. Its string therefore needs the 8B
// prefix with length bytes 30 01 00 00.
const std::string kLongName = std::string(300, 'n') + ".txt";

// The model behind the golden index. Every number here must match kGoldenIndexText, and changing
// any of them changes the golden bytes.
void FillGoldenModel(tModelRoots& roots) {
  tVerRoot& versions = *roots.versions;
  // 7 equals the highest version number created below.
  versions.LastNumber = 7;
  tVerFile& brief = versions.FindOrCreateFile("/home/anna/brief.txt");
  // Read against the expected text, this is version 1 of kind 1, checked by Brief's own MD5.
  tVerVersion& first = brief.CreateVersion(1, 1, Md5Base64(Brief()));
  first.Size = static_cast<std::int32_t>(Brief().size());
  first.StoredSize = 245;
  first.FileTime = 46001.25;
  first.BackupTime = 46001.5;
  tVerVersion& second = brief.CreateVersion(5, 3, "q83vEjRWeJq83vEjRWeJqw==");
  second.Size = 70000;
  second.StoredSize = 69000;
  second.FileTime = 46010.125;
  second.BackupTime = 46010.75;
  // The umlaut is stored as UTF-8 bytes, and the document's reader compares it byte for byte.
  tVerVersion& gone = versions.FindOrCreateFile("/home/anna/Fotos/Ärmelkanal.jpg")
                          .CreateVersion(6, 2, "AAAAAAAAAAAAAAAAAAAAAA==");
  gone.Size = 1048576;
  gone.StoredSize = 1040000;
  gone.FileTime = 45000.0;
  gone.BackupTime = 46011.0;
  // This is the model's only missing version, at depth 4 under Fotos; the
  // index-missing-flag-cleared recipe clears it.
  gone.Missing = true;
  tVerVersion& longOne = versions.FindOrCreateFile("/srv/" + kLongName)
                             .CreateVersion(7, 6, "/////////////////////w==");
  // A size of zero still gives a stored size of 8 in the golden data.
  longOne.Size = 0;
  longOne.StoredSize = 8;
  longOne.FileTime = 46012.0;
  longOne.BackupTime = 46012.0;
  const struct {
    int kind;
    const char* name;
    const char* text;
  } rules[] = {
      {1, "Eigene Dateien", "/home/anna/*/*.* - /home/anna/tmp/*/*.*"},
      {3, "Fotos", "/home/anna/Fotos/*.jpg"},
      {6, "Texte des Servers", "/srv/*.txt"},
  };
  for (const auto& rule : rules) {
    // Each rule goes into the set of its kind. Sets 2, 4 and 5 stay empty but are still written,
    // since the index always carries six.
    tRegel* made = tGenericNode::NewChild<tRegel>(roots.rules->Menge(rule.kind));
    // Per the expected text, the first rule's text yields two parts, both with sub-folders.
    ASSERT_TRUE(made->SetAsText(rule.text));
    made->SetName(rule.name);
  }
}

// The order is free KB, free files, total KB, total files, which is the order the expected text
// prints them in.
constexpr tIndexFigures kFigures{1000, 20, 5000, 100};

// The password's "Ü" takes two bytes in UTF-8, so its string holds 20 bytes for 19 characters.
tAccountData GoldenAccount() {
  tAccountData account;
  account.keyCheck = kKeyCheck;
  account.host = "https://dav.example.org/remote.php/dav/files/anna/";
  account.userName = "anna";
  account.password = "Passwort mit Ümlaut";
  account.rootFolder = "/";
  account.passive = true;
  account.backupFolder = "Quillbank/familie";
  return account;
}

// What the document's reader must read from the golden files.
const char* const kGoldenIndexText =
    "version 3 sub-version 1\n"
    "last number 7\n"
    "free KB 1000 free files 20 total KB 5000 total files 100\n"
    "folder \"Orvane Rechenzentrum\"\n"
    "  folder \"/\"\n"
    "    folder \"home\"\n"
    "      folder \"anna\"\n"
    "        file \"brief.txt\"\n"
    "          version 1 size BRIEFSIZE stored 245 file time 46001.25 backup time 46001.5 check "
    "BRIEFCHECK kind 1\n"
    "          version 5 size 70000 stored 69000 file time 46010.125 backup time 46010.75 check "
    "q83vEjRWeJq83vEjRWeJqw== kind 3\n"
    "        folder \"Fotos\"\n"
    "          file \"Ärmelkanal.jpg\"\n"
    "            version 6 size 1048576 stored 1040000 file time 45000 backup time 46011 "
    "check AAAAAAAAAAAAAAAAAAAAAA== missing kind 2\n"
    "    folder \"srv\"\n"
    "      file \"LONGNAME\"\n"
    "        version 7 size 0 stored 8 file time 46012 backup time 46012 check "
    "/////////////////////w== kind 6\n"
    "set 1 rule \"Eigene Dateien\"\n"
    "  part \"/home/anna\" with sub-folders masks \"*.*\"\n"
    "  part \"/home/anna/tmp\" with sub-folders masks \"*.*\"\n"
    "set 3 rule \"Fotos\"\n"
    "  part \"/home/anna/Fotos\" masks \"*.jpg\"\n"
    "set 6 rule \"Texte des Servers\"\n"
    "  part \"/srv\" masks \"*.txt\"\n";

// Each placeholder occurs exactly once, so replacing the first match is enough. A missing
// placeholder would make find return npos, and replace would then throw std::out_of_range.
std::string ExpectedIndexText() {
  std::string text = kGoldenIndexText;
  auto replace = [&text](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace("LONGNAME", kLongName);
  replace("BRIEFSIZE", std::to_string(Brief().size()));
  replace("BRIEFCHECK", Md5Base64(Brief()));
  return text;
}

// The header line must match what ReadDocAccount prints from bytes 8..19.
const std::string kExpectedAccountText =
    "file type 31 version 101 sub-version 1\n"
    "key check " +
    kKeyCheck +
    "\n"
    "host https://dav.example.org/remote.php/dav/files/anna/\n"
    "user anna\n"
    "password Passwort mit Ümlaut\n"
    "root folder /\n"
    "passive yes\n"
    "backup folder Quillbank/familie\n";

// The program's index of the golden model.
Bytes ProgramIndex(test::TempTree& tree) {
  // CreateFresh runs before filling so the rule sets and version tree exist for FillGoldenModel to
  // use.
  tModelRoots roots;
  roots.CreateFresh();
  FillGoldenModel(roots);
  const std::string path = tree.Path("Quillbank.fdx");
  // The index is written with the same key check that ObjectCipher uses when the document's reader
  // decrypts it.
  EXPECT_TRUE(WriteIndexFile(path, kKeyCheck, *roots.versions, *roots.rules, kFigures));
  return test::ReadWholeFile(path);
}

Bytes ProgramObject(test::TempTree& tree) {
  // The object is made from the same text the index's version 1 describes.
  const std::string source = tree.WriteFile("brief.txt", Brief());
  const std::string object = tree.Path("kt1.swf");
  EXPECT_TRUE(MakeObject(kKeyCheck, source, object).Ok());
  return test::ReadWholeFile(object);
}

// The file is read from the source tree, so a test fails when the golden copy is missing or stale.
Bytes Golden(const std::string& name) {
  return test::ReadWholeFile(kGolden + "/" + name);
}

// ---- the golden files ----

TEST(GoldenFilesTest, TheProgramWritesTheGoldenBytes) {
  test::TempTree tree;
  const Bytes index = ProgramIndex(tree);
  const Bytes object = ProgramObject(tree);
  // In writing mode the files are saved before the comparisons below, which then pass against what
  // was just written.
  if (Writing()) {
    Save(kGolden + "/Quillbank.fdx", index);
    Save(kGolden + "/kt1.swf", object);
    Save(kGolden + "/brief.txt", Brief());
    const std::string account = tree.Path("quillbank.ftd");
    // The account file is checked only through readers, never byte for byte, so it is written here
    // just in writing mode.
    ASSERT_TRUE(SaveAccountFile(account, GoldenAccount(), nullptr));
    Save(kGolden + "/quillbank.ftd", test::ReadWholeFile(account));
    // Seeds of the fuzz harnesses: what their inputs are made of.
    Save(kSeeds + "/index_fuzz/golden", ObjectCipher(kKeyCheck, index, false));
    Save(kSeeds + "/stored_object_fuzz/golden", ObjectCipher(kKeyCheck, object, false));
    Save(kSeeds + "/account_file_fuzz/golden", "\x80" + test::ReadWholeFile(account));
  }
  EXPECT_EQ(index, Golden("Quillbank.fdx"));
  EXPECT_EQ(object, Golden("kt1.swf"));
  EXPECT_EQ(Brief(), Golden("brief.txt"));
}

TEST(GoldenFilesTest, TheIndexIsWhatTheDocumentSays) {
  const Bytes file = Golden("Quillbank.fdx");
  // "the file is exactly as long as the plain sequence"
  const Bytes plain = ObjectCipher(kKeyCheck, file, false);
  // ObjectCipher keeps the length by construction, so this holds for any file.
  ASSERT_EQ(plain.size(), file.size());
  // DocIndex throws on the first field that disagrees with the document, and the exception fails
  // the test.
  DocReader reader(plain);
  EXPECT_EQ(DocIndex(reader), ExpectedIndexText());
  // The long name's string uses the 8B prefix with a 4-byte length.
  EXPECT_NE(plain.find(Bytes("\x8B\x30\x01\x00\x00", 5) + kLongName), Bytes::npos);
}

TEST(GoldenFilesTest, TheProgramReadsTheGoldenIndex) {
  tModelRoots read;
  read.CreateFresh();
  tIndexFigures figures;
  ASSERT_EQ(
      ReadIndexFile(kGolden + "/Quillbank.fdx", kKeyCheck, *read.versions, *read.rules, figures),
      kIndexLoaded);
  // 5000 is the third figure, the total KB, in kFigures.
  EXPECT_EQ(read.versions->LastNumber, 7);
  EXPECT_EQ(figures.quotaTotalKb, 5000);
  // Written again, it is the same file.
  test::TempTree tree;
  const std::string again = tree.Path("again.fdx");
  // Writing back what was read must reproduce the golden bytes, so reading loses nothing that
  // writing needs.
  ASSERT_TRUE(WriteIndexFile(again, kKeyCheck, *read.versions, *read.rules, figures));
  EXPECT_EQ(test::ReadWholeFile(again), Golden("Quillbank.fdx"));
}

TEST(GoldenFilesTest, TheAccountFileIsWhatTheDocumentSays) {
  // The document's reader and the program's loader are checked against the same file.
  EXPECT_EQ(ReadDocAccount(Golden("quillbank.ftd")).text, kExpectedAccountText);
  tAccountData account;
  ASSERT_TRUE(LoadAccountFile(kGolden + "/quillbank.ftd", account, nullptr));
  const tAccountData golden = GoldenAccount();
  EXPECT_EQ(account.keyCheck, golden.keyCheck);
  EXPECT_EQ(account.host, golden.host);
  EXPECT_EQ(account.userName, golden.userName);
  EXPECT_EQ(account.password, golden.password);
  EXPECT_EQ(account.rootFolder, golden.rootFolder);
  EXPECT_EQ(account.passive, golden.passive);
  EXPECT_EQ(account.backupFolder, golden.backupFolder);
  // The program's own file of the same data reads the same under its own random key.
  test::TempTree tree;
  ASSERT_TRUE(SaveAccountFile(tree.Path("neu.ftd"), golden, nullptr));
  EXPECT_EQ(ReadDocAccount(test::ReadWholeFile(tree.Path("neu.ftd"))).text, kExpectedAccountText);
}

TEST(GoldenFilesTest, TheObjectIsWhatTheDocumentSays) {
  // Decrypting the stored object must yield a plain zlib stream, with no header of its own.
  const Bytes compressed = ObjectCipher(kKeyCheck, Golden("kt1.swf"), false);
  // "the zlib format (RFC 1950, level 9: the first two bytes are 78 DA)"
  ASSERT_GE(compressed.size(), 2u);
  EXPECT_EQ(compressed.substr(0, 2), "\x78\xDA");
  EXPECT_EQ(Inflate(compressed), Brief());
  // The index's version 1 names this object: its content check and size.
  EXPECT_NE(ExpectedIndexText().find("version 1 size " + std::to_string(Brief().size())),
            std::string::npos);
  // The golden brief.txt must hold the same text the object and index were made from.
  EXPECT_EQ(Md5Base64(Golden("brief.txt")), Md5Base64(Brief()));
  // The program restores it.
  test::TempTree tree;
  const std::string target = tree.Path("brief.txt");
  // RestoreObjectInto writes through the descriptor and reports the Base64 MD5 of what it wrote.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string md5;
  const tCodecOutcome outcome = RestoreObjectInto(kKeyCheck, kGolden + "/kt1.swf", fd, target, md5);
  ::close(fd);
  ASSERT_TRUE(outcome.Ok()) << outcome.message;
  EXPECT_EQ(md5, Md5Base64(Brief()));
  EXPECT_EQ(test::ReadWholeFile(target), Brief());
}

// ---- broken files ----

// The golden index's plain sequence changed by `change`, encrypted again (or the file cut).
struct IndexCase {
  // The recipe's name is also the broken file's name under broken/.
  std::string name;
  // The recipe receives the golden file, its plain sequence, and a reader whose offsets a full
  // DocIndex pass has filled.
  std::function<Bytes(const Bytes& file, const Bytes& plain, const DocReader& marks)> make;
  tIndexResult result;
};

// The plain bytes are re-enciphered under the golden key word, so that only the recipe's change
// differs.
Bytes Encrypted(const Bytes& plain) {
  return ObjectCipher(kKeyCheck, plain, true);
}

// The value is written little-endian over 4 bytes at the given offset, the byte order
// DocReader::Integer reads; plain is taken by value, so the golden copy stays intact.
Bytes PutInteger(Bytes plain, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i)
    plain[at + static_cast<std::size_t>(i)] =
        static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
  return plain;
}

// A size beyond the length returns the whole file.
Bytes Cut(const Bytes& file, std::size_t size) {
  return file.substr(0, size);
}

// Cuts of 7 bytes or fewer cannot hold the 8-byte magic and count as invalid. From 12 bytes on the
// magic block is whole, so a cut counts as damage. The cut at 12 ends after the file type, 20
// after the sub-version, 21 after the scrambled flag, 23 inside the last number, and 41 just
// before the outermost folder.
const std::vector<IndexCase>& IndexCases() {
  static const std::vector<IndexCase> cases = {
      // Too short to show the magic: nothing tells that it was an index of this key word.
      {"index-empty", [](const Bytes&, const Bytes&, const DocReader&) { return Bytes(); },
       kIndexInvalid},
      {"index-cut-7", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 7); },
       kIndexInvalid},
      {"index-cut-12", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 12); },
       kIndexDamaged},
      {"index-cut-20", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 20); },
       kIndexDamaged},
      {"index-cut-21", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 21); },
       kIndexDamaged},
      {"index-cut-23", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 23); },
       kIndexDamaged},
      {"index-cut-41", [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, 41); },
       kIndexDamaged},
      {"index-cut-half",
       [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, f.size() / 2); },
       kIndexDamaged},
      {"index-cut-last-byte",
       [](const Bytes& f, const Bytes&, const DocReader&) { return Cut(f, f.size() - 1); },
       kIndexDamaged},
      {"index-flipped-magic",
       [](const Bytes& f, const Bytes&, const DocReader&) {
         Bytes b = f;
         // Encrypted byte 3 lies in the first block, so decrypting scrambles that whole 8-byte
         // block, the magic, along with byte 3 of the next block through F.
         b[3] = static_cast<char>(b[3] ^ 0x10);
         return b;
       },
       kIndexInvalid},
      {"index-other-key-word",
       [](const Bytes&, const Bytes& p, const DocReader&) {
         // The same plain bytes are encrypted under another key word, so the magic no longer
         // decrypts.
         return ObjectCipher(Md5Hex("anderes"), p, true);
       },
       kIndexInvalid},
      {"index-newer-sub-version",
       [](const Bytes&, const Bytes& p, const DocReader&) {
         // The sub-version at byte 16 becomes 2, one above the golden 1.
         return Encrypted(PutInteger(p, 16, 2));
       },
       kIndexUnsupported},
      {"index-newer-version",
       [](const Bytes&, const Bytes& p, const DocReader&) {
         // The version at byte 12 becomes 4, one above the golden 3.
         return Encrypted(PutInteger(p, 12, 4));
       },
       kIndexUnsupported},
      {"index-file-count-too-large",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         // The first depth-3 folder is anna, with one file, and claiming 1000 makes reading run
         // past the end.
         return Encrypted(PutInteger(p, m.offsets.at("file count 3"), 1000));
       },
       kIndexDamaged},
      {"index-negative-version-count",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         // The first version count at depth 3 belongs to brief.txt.
         return Encrypted(PutInteger(p, m.offsets.at("version count 3"), -1));
       },
       kIndexDamaged},
      {"index-folder-count-too-large",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         // The outermost folder holds one sub-folder, "/", so a count of 2 makes the reader look
         // for a second folder where the rule sets begin.
         return Encrypted(PutInteger(p, m.offsets.at("folder count 0"), 2));
       },
       kIndexDamaged},
      {"index-long-name-past-the-end",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         // The first file name at depth 2 is the long name in srv. The +1 skips its 8B prefix to
         // reach the 4-byte length, which now points far past the end.
         return Encrypted(PutInteger(p, m.offsets.at("file name 2") + 1, 0x7FFFFFF0));
       },
       kIndexDamaged},
      {"index-seven-rule-sets",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         return Encrypted(PutInteger(p, m.offsets.at("set count"), 7));
       },
       kIndexDamaged},
      {"index-rule-without-masks",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         // This is the mask count of set 1's first part.
         return Encrypted(PutInteger(p, m.offsets.at("mask count"), 0));
       },
       kIndexDamaged},
      // The format has no checksum: a changed flag reads as what it now says.
      {"index-missing-flag-cleared",
       [](const Bytes&, const Bytes& p, const DocReader& m) {
         Bytes b = p;
         // The byte is the flag of the Ärmelkanal version, the only one marked at depth 4.
         b[m.offsets.at("missing 4")] = 0;
         return Encrypted(b);
       },
       kIndexLoaded},
  };
  return cases;
}

class BrokenIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(BrokenIndexTest, GivesItsResult) {
  const IndexCase& c = GetParam();
  const Bytes file = Golden("Quillbank.fdx");
  const Bytes plain = ObjectCipher(kKeyCheck, file, false);
  DocReader marks(plain);
  // This pass fills the offsets the recipes use; a throw here means the golden index itself no
  // longer reads.
  DocIndex(marks);
  const Bytes made = c.make(file, plain, marks);
  const std::string path = kGolden + "/broken/" + c.name + ".fdx";
  if (Writing()) Save(path, made);
  // The stored broken file must equal what the recipe makes now, so a changed golden file or
  // recipe is caught before the program reads it.
  ASSERT_EQ(Golden("broken/" + c.name + ".fdx"), made) << "the file is not what its recipe makes";
  tModelRoots roots;
  roots.CreateFresh();
  tIndexFigures figures;
  // The program reads the stored broken copy, not the bytes in memory.
  EXPECT_EQ(ReadIndexFile(path, kKeyCheck, *roots.versions, *roots.rules, figures), c.result);
}

// Dashes become underscores because gtest parameter names accept only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, BrokenIndexTest, ::testing::ValuesIn(IndexCases()),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The account file's broken variants and the message each gives ("" when it loads).
struct AccountCase {
  std::string name;
  std::function<Bytes(const Bytes& file)> make;
  // Only the first FILE is replaced, so each message may contain it at most once.
  std::string message;  // with FILE for the file's path
};

const std::string kReadError =
    "Während des Lesens der Konfigurationsdatei für den Serverzugang FILE trat ein Fehler auf.";

const std::string kKeyCheckDamaged =
    "Die Konfigurationsdatei für den Serverzugang FILE ist beschädigt: ihre Schlüsselprüfung ist "
    "keine gültige Prüfsumme.";

// In account-cut-in-password, the last 23 bytes are the root folder (3), the passive flag (1) and
// the backup folder (19). Cutting 30 therefore removes the password string's last 7 of 22 bytes.
// Cutting at 32 leaves an empty body.
const std::vector<AccountCase>& AccountCases() {
  // The body begins at 32: the key check's prefix FA and length 20 (hex), then its 32 digits.
  static const std::vector<AccountCase> cases = {
      {"account-empty", [](const Bytes&) { return Bytes(); }, kReadError},
      {"account-cut-in-header", [](const Bytes& f) { return Cut(f, 15); }, kReadError},
      {"account-cut-after-key-block", [](const Bytes& f) { return Cut(f, 32); }, kReadError},
      {"account-cut-in-password", [](const Bytes& f) { return Cut(f, f.size() - 30); }, kReadError},
      {"account-cut-last-byte", [](const Bytes& f) { return Cut(f, f.size() - 1); }, kReadError},
      {"account-key-check-flipped",
       [](const Bytes& f) {
         Bytes b = f;
         // Byte 40 lies among the key check's digits (bytes 34..65). Flipping its top bit survives
         // the XOR scrambling and leaves that digit no longer hex.
         b[40] = static_cast<char>(b[40] ^ 0x80);
         return b;
       },
       kKeyCheckDamaged},
      {"account-key-check-too-long",
       [](const Bytes& f) {
         Bytes b = f;
         // The length byte of the key check, 32 scrambled: 33 takes the host's prefix.
         b[33] = static_cast<char>(b[33] ^ (32 ^ 33));
         return b;
       },
       kKeyCheckDamaged},
      {"account-newer-version", [](const Bytes& f) { return PutInteger(f, 12, 102); },
       "Die Konfigurationsdatei für den Serverzugang trägt die nicht unterstützte Versionskennung "
       "1.02."},
      {"account-not-scrambled",
       [](const Bytes& f) {
         Bytes b = f;
         // The scrambled flag at byte 20 is cleared, and the expected message reports version 1.01
         // rather than naming the flag.
         b[20] = 0;
         return b;
       },
       "Die Konfigurationsdatei für den Serverzugang trägt die nicht unterstützte Versionskennung "
       "1.01."},
      {"account-other-file-type", [](const Bytes& f) { return PutInteger(f, 8, 30); },
       "Die Datei ist keine FTP-Konfigurationsdatei"},
      {"account-trailing-bytes", [](const Bytes& f) { return f + "xyz"; }, ""},
  };
  return cases;
}

class BrokenAccountTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(BrokenAccountTest, GivesItsMessage) {
  const AccountCase& c = GetParam();
  const Bytes made = c.make(Golden("quillbank.ftd"));
  const std::string path = kGolden + "/broken/" + c.name + ".ftd";
  if (Writing()) Save(path, made);
  ASSERT_EQ(Golden("broken/" + c.name + ".ftd"), made) << "the file is not what its recipe makes";
  test::FakeHost host;
  tAccountData account;
  // FakeHost records each call as text, and the message box is looked up among those records
  // below.
  const bool loaded = LoadAccountFile(path, account, &host);
  std::string expected = c.message;
  // The path the test actually wrote stands in for FILE.
  if (const auto at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, path);
  // Loading must fail exactly when a message is expected.
  EXPECT_EQ(loaded, expected.empty());
  if (expected.empty()) {
    EXPECT_EQ(account.keyCheck, kKeyCheck);
  } else {
    const auto messages = host.CallsStartingWith("MessageBox|");
    ASSERT_EQ(messages.size(), 1u);
    // The expected record holds the title "Dateifehler", the message and a trailing 48.
    EXPECT_EQ(messages[0], "MessageBox|Dateifehler|" + expected + "|48");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenAccountTest, ::testing::ValuesIn(AccountCases()),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A stored object's broken variants and the codec's result on each.
struct ObjectCase {
  std::string name;
  std::function<Bytes(const Bytes& object, const Bytes& compressed)> make;
  tCodecResult result;
};

// The cut cases shorten the encrypted file itself. The other recipes change the decrypted zlib
// stream, or replace it, and encrypt again.
const std::vector<ObjectCase>& ObjectCases() {
  static const std::vector<ObjectCase> cases = {
      {"object-empty", [](const Bytes&, const Bytes&) { return Bytes(); },
       tCodecResult::CodecError},
      {"object-cut-2", [](const Bytes& o, const Bytes&) { return Cut(o, 2); },
       tCodecResult::CodecError},
      {"object-cut-half", [](const Bytes& o, const Bytes&) { return Cut(o, o.size() / 2); },
       tCodecResult::CodecError},
      {"object-cut-checksum", [](const Bytes& o, const Bytes&) { return Cut(o, o.size() - 4); },
       tCodecResult::CodecError},
      {"object-flipped-byte",
       [](const Bytes&, const Bytes& z) {
         Bytes b = z;
         // One bit of the middle byte of the compressed stream is flipped.
         b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x01);
         return Encrypted(b);
       },
       tCodecResult::CodecError},
      {"object-flipped-checksum",
       [](const Bytes&, const Bytes& z) {
         Bytes b = z;
         // The last byte of the compressed stream belongs to zlib's 4-byte Adler-32 trailer.
         b[b.size() - 1] = static_cast<char>(b[b.size() - 1] ^ 0x01);
         return Encrypted(b);
       },
       tCodecResult::CodecError},
      {"object-trailing-bytes", [](const Bytes&, const Bytes& z) { return Encrypted(z + "ende"); },
       tCodecResult::CodecError},
      {"object-other-key-word",
       [](const Bytes&, const Bytes& z) { return ObjectCipher(Md5Hex("anderes"), z, true); },
       tCodecResult::CodecError},
      {"object-not-compressed", [](const Bytes&, const Bytes&) { return Encrypted(Brief()); },
       tCodecResult::CodecError},
  };
  return cases;
}

class BrokenObjectTest : public ::testing::TestWithParam<ObjectCase> {};

TEST_P(BrokenObjectTest, GivesItsResult) {
  const ObjectCase& c = GetParam();
  const Bytes object = Golden("kt1.swf");
  // The second argument is the decrypted zlib stream that the flip and trailing recipes start
  // from.
  const Bytes made = c.make(object, ObjectCipher(kKeyCheck, object, false));
  const std::string path = kGolden + "/broken/" + c.name + ".swf";
  if (Writing()) Save(path, made);
  ASSERT_EQ(Golden("broken/" + c.name + ".swf"), made) << "the file is not what its recipe makes";
  test::TempTree tree;
  const std::string target = tree.Path("ziel");
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string md5;
  // The restore reads the stored broken copy from broken/, as the index test does.
  const tCodecOutcome outcome = RestoreObjectInto(kKeyCheck, path, fd, target, md5);
  ::close(fd);
  EXPECT_EQ(outcome.result, c.result) << outcome.message;
  // No MD5 is reported for an object that failed to restore.
  EXPECT_TRUE(md5.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenObjectTest, ::testing::ValuesIn(ObjectCases()),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace qb
