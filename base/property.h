#pragma once
// Plain properties of value classes: one macro per field makes a private `fName` holding it, a
// getter `Name()` and a setter `SetName(v)`. The arguments after the name initialise the field
// (its default). The getter's shape follows the field's type:
//   VX_PROPERTY       numbers, switches, enumerations, small records and function pointers:
//                     returned by value;
//   VX_PROPERTY_CREF  texts and other values read whole: a const reference;
//   VX_PROPERTY_REF   containers and holders that callers fill in place: a const reference on a
//                     const object and a reference on a writable one (`p.Comments().push_back(s)`).
// Each macro leaves the class in its public section. A type with a comma in it needs an alias.
#include <utility>

#define VX_PROPERTY(Type, Name, ...)                          \
 public:                                                     \
  Type Name() const { return f##Name; }                      \
  void Set##Name(Type Value) { f##Name = Value; }            \
                                                             \
 private:                                                    \
  Type f##Name{__VA_ARGS__};                                 \
                                                             \
 public:

#define VX_PROPERTY_CREF(Type, Name, ...)                     \
 public:                                                     \
  const Type& Name() const { return f##Name; }               \
  void Set##Name(Type Value) { f##Name = std::move(Value); } \
                                                             \
 private:                                                    \
  Type f##Name{__VA_ARGS__};                                 \
                                                             \
 public:

#define VX_PROPERTY_REF(Type, Name, ...)                      \
 public:                                                     \
  const Type& Name() const { return f##Name; }               \
  Type& Name() { return f##Name; }                           \
  void Set##Name(Type Value) { f##Name = std::move(Value); } \
                                                             \
 private:                                                    \
  Type f##Name{__VA_ARGS__};                                 \
                                                             \
 public:
