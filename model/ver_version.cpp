/*
 * Writes and reads one version record in a fixed field order: size, stored size, file time, backup
 * time, number, hash, missing flag and kind. Both functions must keep the same order. File and
 * MissingReported are not part of the record.
 */
#include "model/record_stream.h"
#include "model/version_tree.h"

namespace qb {

void tVerVersion::SaveToStream(ACS_TACStream& stream) const {
  stream.WriteInteger(Size);
  stream.WriteInteger(StoredSize);
  stream.WriteDouble(FileTime);
  stream.WriteDouble(BackupTime);
  stream.WriteInteger(Number);
  stream.WriteString(Hash);
  stream.WriteBoolean(Missing);
  stream.WriteByte(Kind);
}

void tVerVersion::LoadFromStream(ACS_TACStream& stream) {
  Size = stream.ReadInteger();
  StoredSize = stream.ReadInteger();
  FileTime = stream.ReadDouble();
  BackupTime = stream.ReadDouble();
  Number = stream.ReadInteger();
  Hash = stream.ReadString();
  Missing = stream.ReadBoolean();
  Kind = stream.ReadByte();
}

}  // namespace qb
