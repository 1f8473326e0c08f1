// The table the 34 external components are made from (WYExternalComponents.h),
// as two X-macros and nothing else, for code that walks the components by
// name without their classes: an X(Kind, ...) per buffer kind and per value
// type. The names in the rows are tokens; they mean something only where the
// classes are declared.
#pragma once

// Buffer kinds: (Kind, buffer interface, buffer class, element, output pin of
// the input, input pin of the output).
#define WY_EXTERNAL_BUFFER_KINDS(X)                                                                                  \
  X(Real, IWYRealBuffer, TWYRealBuffer, double, TWYRZComboRealSourcePin, TWYRZRealSinkPin)                              \
  X(Integer, IWYIntegerBuffer, TWYIntegerBuffer, int32_t, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin)                \
  X(Complex, IWYComplexBuffer, TWYComplexBuffer, TComplex, TWYRZComplexSourcePin, TWYRZComplexSinkPin)               \
  X(Raw, IWYBlockBuffer, TWYBlockBuffer, uint8_t, TWYRZBinarySourcePin, TWYRZBinarySinkPin)

// Value types: (Kind of the component name, value type, kind of the typed pins).
#define WY_EXTERNAL_VALUE_TYPES(X)                                                                                   \
  X(Real, double, Real)                                                                                              \
  X(Integer, int32_t, Integer)                                                                                       \
  X(Complex, TRZComplex, Complex)                                                                                    \
  X(Color, TRZColor, Color)                                                                                          \
  X(AlphaColor, TRZAlphaColor, AlphaColor)                                                                           \
  X(DateTime, double, DateTime)                                                                                      \
  X(Date, double, Date)                                                                                              \
  X(Time, double, Time)                                                                                              \
  X(String, String, String)                                                                                          \
  X(Unsigned, uint32_t, Cardinal)                                                                                    \
  X(Float, float, Float)                                                                                             \
  X(Int64, int64_t, Int64)                                                                                           \
  X(UInt64, uint64_t, UInt64)
