// What the generator knows of one class, by qualified class name. The class
// scans add its layout and method tables here as they are built.
#pragma once

#include <memory>
#include <string>

#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/ClassLayout.h"

namespace tevko::irgen {

struct ClassInfo {
  // Names of the methods the class body defines itself (inherited ones
  // excluded); moved into ProgramIR::ClassDirectMethods.
  ir::StringSet DirectMethods;
  // Prefix under which the methods of the class's base are registered
  // ("A_"); "" for a class without a base.
  std::string BaseMethodPrefix;
  // The registered name of the base class ("A"); "" for a class without one.
  std::string BaseClass() const {
    return BaseMethodPrefix.ends_with('_') ? BaseMethodPrefix.substr(0, BaseMethodPrefix.size() - 1)
                                           : BaseMethodPrefix;
  }

  // ---- Layout and method lowering (ClassLayouts.cpp). ----
  // The fields of an instance; null for a class that is not laid out. Set
  // whole, never changed in place: outlined methods share it.
  SharedFieldLayout Layout;
  // The byte offsets of Layout's fields, made for the first of the class's
  // methods that takes its instance by reference and shared with the rest;
  // OffsetsLayout is the layout they were made for.
  std::shared_ptr<const FieldOffsetTable> FieldOffsets;
  const FieldLayout* OffsetsLayout = nullptr;
  // Field name -> the registered class of the instance the field holds.
  OrderedMap<std::string, std::string> FieldClasses;
  // __init__ calls super().__init__(...).
  bool SuperInit = false;
  // A class of more than one field with an outlined method: its instances
  // are passed to those methods by reference, so they live in memory.
  bool ByRefSelf = false;
  // Fields some write-back method returns.
  OrderedSet<std::string> WriteBackFields;

  // The type text of the only field of a one-field class.
  const std::string* SingleFieldType() const {
    return Layout && Layout->size() == 1 ? &Layout->front().Type : nullptr;
  }
};

} // namespace tevko::irgen
