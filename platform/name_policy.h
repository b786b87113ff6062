#pragma once
// How the program compares names. Kept in one place:
//  - files and folders are told apart exactly, as the Linux file systems do
//    ("a.txt" and "A.txt" are two files);
//  - file masks match without regard to case;
//  - upper-casing is Unicode-aware for UTF-8 text.

#include <string>
#include <string_view>

namespace qb {

// Identity of two local file or folder names or paths.
bool SameName(std::string_view a, std::string_view b);

// True when `path` is `folder` itself or lies below it (folder "/" holds every absolute path).
bool IsSameOrBelow(std::string_view path, std::string_view folder);
// True when `path` lies strictly below `folder`.
bool IsBelow(std::string_view path, std::string_view folder);

// Upper-cases UTF-8 text character by character (simple case mapping); bytes that are
// not valid UTF-8 are kept as they are.
std::string UpperCase(std::string_view text);

// Lower-cases the same way.
std::string LowerCase(std::string_view text);

// The wildcard comparison of a name part against a pattern part ("*" any run, "?" one
// character), with the restart rule of the program: after a mismatch the comparison
// resumes behind the last character that anchored the pattern after a "*". Compares
// exactly; callers upper-case first.
bool WildcardMatch(std::u32string_view text, std::u32string_view pattern);

// True when the file name (without folder) matches one file mask, without regard to case.
// Name and mask are each split at their last "." into base and extension.
bool MaskMatches(std::string_view mask, std::string_view fileName);

// Decodes UTF-8 into code points; an invalid byte stands for itself.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace qb
