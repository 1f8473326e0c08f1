// The platform's exception classes. Every failure in the system is an
// exception derived from Exception (itself a std::exception) carrying the
// message text; assertion failures also carry the source unit and line.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace Korvane {

using String = std::string;

class Exception : public std::exception {
public:
  explicit Exception(String AMessage) : FMessage(std::move(AMessage)) {}
  ~Exception() override; // in System.cpp, which then holds the class's one vtable
  const String& Message() const noexcept { return FMessage; }
  void SetMessage(String AMessage) { FMessage = std::move(AMessage); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  String FMessage;
};

// Declares an exception class with the platform's default message. One
// source of the library that declares it has KV_EXCEPTION_IMPL(Name): the
// destructor, and with it the class's one vtable and type information, so a
// unit that throws or catches it does not make them again.
#define KV_EXCEPTION(Name, Parent, DefaultText)                               \
  class Name : public Parent {                                                \
  public:                                                                     \
    Name() : Parent(DefaultText) {}                                           \
    explicit Name(String AMessage) : Parent(std::move(AMessage)) {}           \
    ~Name() override;                                                         \
  };
#define KV_EXCEPTION_IMPL(Name) Name::~Name() = default;

KV_EXCEPTION(EAbort, Exception, "Operation aborted")
KV_EXCEPTION(EAbstractError, Exception, "Abstract Error")
KV_EXCEPTION(EInvalidCast, Exception, "Invalid class typecast")
KV_EXCEPTION(EIntfCastError, Exception, "Interface not supported")
KV_EXCEPTION(EConvertError, Exception, "Conversion error")
KV_EXCEPTION(EInvalidPointer, Exception, "Invalid pointer operation")
KV_EXCEPTION(EInvalidOperation, Exception, "Invalid operation")
KV_EXCEPTION(EAccessViolation, Exception, "Access violation")
KV_EXCEPTION(EOutOfMemory, Exception, "Out of memory")
KV_EXCEPTION(ENotSupportedException, Exception, "Operation not supported")
KV_EXCEPTION(ENotImplemented, Exception, "Feature not implemented")
KV_EXCEPTION(EListError, Exception, "List index out of bounds")
KV_EXCEPTION(EPackageError, Exception, "Package error")

KV_EXCEPTION(EIntError, Exception, "Integer error")
KV_EXCEPTION(EDivByZero, EIntError, "Division by zero")
KV_EXCEPTION(ERangeError, EIntError, "Range check error")
KV_EXCEPTION(EIntOverflow, EIntError, "Integer overflow")

KV_EXCEPTION(EMathError, Exception, "Floating point error")
KV_EXCEPTION(EZeroDivide, EMathError, "Floating point division by zero")
KV_EXCEPTION(EInvalidOp, EMathError, "Invalid floating point operation")
KV_EXCEPTION(EOverflow, EMathError, "Floating point overflow")

KV_EXCEPTION(EArgumentException, Exception, "Invalid argument")
KV_EXCEPTION(EArgumentOutOfRangeException, EArgumentException, "Argument out of range")
KV_EXCEPTION(EArgumentNilException, EArgumentException, "Argument must not be nil")

KV_EXCEPTION(EStreamError, Exception, "Stream error")
KV_EXCEPTION(EReadError, EStreamError, "Stream read error")
KV_EXCEPTION(EWriteError, EStreamError, "Stream write error")
KV_EXCEPTION(EFileStreamError, EStreamError, "File stream error")
KV_EXCEPTION(EFCreateError, EFileStreamError, "Cannot create file")
KV_EXCEPTION(EFOpenError, EFileStreamError, "Cannot open file")
KV_EXCEPTION(EFilerError, EStreamError, "Filer error")
KV_EXCEPTION(EClassNotFound, EFilerError, "Class not found")

// An operating-system call failed; ErrorCode is the errno value.
class EOSError : public Exception {
public:
  explicit EOSError(String AMessage, int32_t AErrorCode = 0)
      : Exception(std::move(AMessage)), ErrorCode(AErrorCode) {}
  int32_t ErrorCode;
};

// A failed internal check. Message is "Assertion failure" or the literal text
// of the check; UnitName and Line name where the check stands.
class EAssertionFailed : public Exception {
public:
  EAssertionFailed(String AMessage, String AUnitName, int32_t ALine);
  ~EAssertionFailed() override;
  const String& UnitName() const noexcept { return FUnitName; }
  int32_t Line() const noexcept { return FLine; }
  // "Assertion failure (Korvane.Containers.Utils, line 173)"
  const char* what() const noexcept override { return FFullText.c_str(); }

private:
  String FUnitName;
  int32_t FLine;
  String FFullText;
};

// Raises EAssertionFailed("Assertion failure", AUnitName, ALine) unless ACondition holds.
inline void Assert(bool ACondition, const char* AUnitName, int32_t ALine) {
  if (!ACondition) [[unlikely]]
    throw EAssertionFailed("Assertion failure", AUnitName, ALine);
}

// Same with the literal text of the check as the message.
inline void Assert(bool ACondition, const String& AMessage, const char* AUnitName, int32_t ALine) {
  if (!ACondition) [[unlikely]]
    throw EAssertionFailed(AMessage, AUnitName, ALine);
}

} // namespace Korvane
