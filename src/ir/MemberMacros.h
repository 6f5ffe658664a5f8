// Preprocessor helpers that expand the kind tables (Operands.def,
// Instructions.def) into record definitions. A table row lists its members as
// parenthesised tuples, (Category, Name) for operands and (Category, Name, Role)
// for instructions; the helpers below apply a macro to each tuple in order, so
// the declaration, the constructor, equality, hashing and the member visitor
// all come from the same row.
#pragma once

#define TEVKO_IR_CALL(F, args) F args

// Apply M to each of up to eight arguments, with nothing between them.
#define TEVKO_IR_FE_0(M)
#define TEVKO_IR_FE_1(M, a) M(a)
#define TEVKO_IR_FE_2(M, a, ...) M(a) TEVKO_IR_FE_1(M, __VA_ARGS__)
#define TEVKO_IR_FE_3(M, a, ...) M(a) TEVKO_IR_FE_2(M, __VA_ARGS__)
#define TEVKO_IR_FE_4(M, a, ...) M(a) TEVKO_IR_FE_3(M, __VA_ARGS__)
#define TEVKO_IR_FE_5(M, a, ...) M(a) TEVKO_IR_FE_4(M, __VA_ARGS__)
#define TEVKO_IR_FE_6(M, a, ...) M(a) TEVKO_IR_FE_5(M, __VA_ARGS__)
#define TEVKO_IR_FE_7(M, a, ...) M(a) TEVKO_IR_FE_6(M, __VA_ARGS__)
#define TEVKO_IR_FE_8(M, a, ...) M(a) TEVKO_IR_FE_7(M, __VA_ARGS__)

// The same, with a comma between the results (parameter and initialiser lists).
#define TEVKO_IR_FEC_0(M)
#define TEVKO_IR_FEC_1(M, a) M(a)
#define TEVKO_IR_FEC_2(M, a, ...) M(a), TEVKO_IR_FEC_1(M, __VA_ARGS__)
#define TEVKO_IR_FEC_3(M, a, ...) M(a), TEVKO_IR_FEC_2(M, __VA_ARGS__)
#define TEVKO_IR_FEC_4(M, a, ...) M(a), TEVKO_IR_FEC_3(M, __VA_ARGS__)
#define TEVKO_IR_FEC_5(M, a, ...) M(a), TEVKO_IR_FEC_4(M, __VA_ARGS__)
#define TEVKO_IR_FEC_6(M, a, ...) M(a), TEVKO_IR_FEC_5(M, __VA_ARGS__)
#define TEVKO_IR_FEC_7(M, a, ...) M(a), TEVKO_IR_FEC_6(M, __VA_ARGS__)
#define TEVKO_IR_FEC_8(M, a, ...) M(a), TEVKO_IR_FEC_7(M, __VA_ARGS__)

#define TEVKO_IR_PICK(_1, _2, _3, _4, _5, _6, _7, _8, NAME, ...) NAME

#define TEVKO_IR_FOR_EACH(M, ...)                                                          \
  TEVKO_IR_PICK(__VA_ARGS__ __VA_OPT__(, ) TEVKO_IR_FE_8, TEVKO_IR_FE_7, TEVKO_IR_FE_6,   \
                TEVKO_IR_FE_5, TEVKO_IR_FE_4, TEVKO_IR_FE_3, TEVKO_IR_FE_2, TEVKO_IR_FE_1, \
                TEVKO_IR_FE_0)(M __VA_OPT__(, ) __VA_ARGS__)

#define TEVKO_IR_FOR_EACH_COMMA(M, ...)                                                       \
  TEVKO_IR_PICK(__VA_ARGS__ __VA_OPT__(, ) TEVKO_IR_FEC_8, TEVKO_IR_FEC_7, TEVKO_IR_FEC_6,   \
                TEVKO_IR_FEC_5, TEVKO_IR_FEC_4, TEVKO_IR_FEC_3, TEVKO_IR_FEC_2, TEVKO_IR_FEC_1, \
                TEVKO_IR_FEC_0)(M __VA_OPT__(, ) __VA_ARGS__)

// C++ type of each member category named in the tables: the value the
// constructor takes and the visitors hand out (TYPE), and what the record
// keeps (STORE). Instructions keep names (Name), optional names and array
// sizes (SmallI32) in four or two bytes; they read as the values they hold.
#define TEVKO_IR_TYPE_I32 std::int32_t
#define TEVKO_IR_TYPE_SmallI32 std::int32_t
#define TEVKO_IR_TYPE_F64 double
#define TEVKO_IR_TYPE_Bool bool
#define TEVKO_IR_TYPE_Str std::string
#define TEVKO_IR_TYPE_SharedStr ::tevko::ir::SharedText
#define TEVKO_IR_TYPE_Sym ::tevko::ir::Symbol
#define TEVKO_IR_TYPE_Name ::tevko::ir::Symbol
#define TEVKO_IR_TYPE_OptSym std::optional<::tevko::ir::Symbol>
#define TEVKO_IR_TYPE_OptStr std::optional<std::string>
#define TEVKO_IR_TYPE_DType ::tevko::ir::DataType
#define TEVKO_IR_TYPE_BinOp ::tevko::ir::BinaryOp
#define TEVKO_IR_TYPE_UnOp ::tevko::ir::UnaryOp
#define TEVKO_IR_TYPE_Val ::tevko::ir::ValPtr
#define TEVKO_IR_TYPE_Var ::tevko::ir::VariablePtr
#define TEVKO_IR_TYPE_ValList ::tevko::ir::ValList
#define TEVKO_IR_TYPE_I32List ::tevko::ir::IntList
#define TEVKO_IR_STORE_I32 std::int32_t
#define TEVKO_IR_STORE_SmallI32 ::tevko::ir::SmallInt
#define TEVKO_IR_STORE_F64 double
#define TEVKO_IR_STORE_Bool bool
#define TEVKO_IR_STORE_Str std::string
#define TEVKO_IR_STORE_SharedStr ::tevko::ir::SharedText
#define TEVKO_IR_STORE_Sym ::tevko::ir::Symbol
#define TEVKO_IR_STORE_Name ::tevko::ir::PackedName
#define TEVKO_IR_STORE_OptSym ::tevko::ir::PackedOptionalName
#define TEVKO_IR_STORE_OptStr std::optional<std::string>
#define TEVKO_IR_STORE_DType ::tevko::ir::DataType
#define TEVKO_IR_STORE_BinOp ::tevko::ir::BinaryOp
#define TEVKO_IR_STORE_UnOp ::tevko::ir::UnaryOp
#define TEVKO_IR_STORE_Val ::tevko::ir::ValPtr
#define TEVKO_IR_STORE_Var ::tevko::ir::VariablePtr
#define TEVKO_IR_STORE_ValList ::tevko::ir::ValList
#define TEVKO_IR_STORE_I32List ::tevko::ir::IntList
// The MemberCategory of each: a packed name is a Sym, a small integer an I32.
#define TEVKO_IR_CATEGORY_I32 I32
#define TEVKO_IR_CATEGORY_SmallI32 I32
#define TEVKO_IR_CATEGORY_F64 F64
#define TEVKO_IR_CATEGORY_Bool Bool
#define TEVKO_IR_CATEGORY_Str Str
#define TEVKO_IR_CATEGORY_SharedStr SharedStr
#define TEVKO_IR_CATEGORY_Sym Sym
#define TEVKO_IR_CATEGORY_Name Sym
#define TEVKO_IR_CATEGORY_OptSym OptSym
#define TEVKO_IR_CATEGORY_OptStr OptStr
#define TEVKO_IR_CATEGORY_DType DType
#define TEVKO_IR_CATEGORY_BinOp BinOp
#define TEVKO_IR_CATEGORY_UnOp UnOp
#define TEVKO_IR_CATEGORY_Val Val
#define TEVKO_IR_CATEGORY_Var Var
#define TEVKO_IR_CATEGORY_ValList ValList
#define TEVKO_IR_CATEGORY_I32List I32List

// Members of one or two bytes are laid out first, in the padding after the
// record's kind, then the four-byte ones (32-bit integers, operand handles,
// packed names, shared texts and lists), then the others: a Binary (an
// operator and three operands) takes 16 bytes, and so do a call, a
// compare-and-jump, an array access (its element type and small size beside
// the kind) and a line marker (a number, a flag and two texts). Only the
// layout changes; the members keep their table order everywhere else
// (constructor, visitor, equality, hash, output).
#define TEVKO_IR_NARROW_Bool(...) __VA_ARGS__
#define TEVKO_IR_NARROW_DType(...) __VA_ARGS__
#define TEVKO_IR_NARROW_BinOp(...) __VA_ARGS__
#define TEVKO_IR_NARROW_UnOp(...) __VA_ARGS__
#define TEVKO_IR_NARROW_SmallI32(...) __VA_ARGS__
#define TEVKO_IR_NARROW_I32(...)
#define TEVKO_IR_NARROW_F64(...)
#define TEVKO_IR_NARROW_Str(...)
#define TEVKO_IR_NARROW_SharedStr(...)
#define TEVKO_IR_NARROW_Sym(...)
#define TEVKO_IR_NARROW_Name(...)
#define TEVKO_IR_NARROW_OptSym(...)
#define TEVKO_IR_NARROW_OptStr(...)
#define TEVKO_IR_NARROW_Val(...)
#define TEVKO_IR_NARROW_Var(...)
#define TEVKO_IR_NARROW_ValList(...)
#define TEVKO_IR_NARROW_I32List(...)
#define TEVKO_IR_MID_Bool(...)
#define TEVKO_IR_MID_DType(...)
#define TEVKO_IR_MID_BinOp(...)
#define TEVKO_IR_MID_UnOp(...)
#define TEVKO_IR_MID_SmallI32(...)
#define TEVKO_IR_MID_I32(...) __VA_ARGS__
#define TEVKO_IR_MID_F64(...)
#define TEVKO_IR_MID_Str(...)
#define TEVKO_IR_MID_SharedStr(...) __VA_ARGS__
#define TEVKO_IR_MID_Sym(...)
#define TEVKO_IR_MID_Name(...) __VA_ARGS__
#define TEVKO_IR_MID_OptSym(...) __VA_ARGS__
#define TEVKO_IR_MID_OptStr(...)
#define TEVKO_IR_MID_Val(...) __VA_ARGS__
#define TEVKO_IR_MID_Var(...) __VA_ARGS__
#define TEVKO_IR_MID_ValList(...) __VA_ARGS__
#define TEVKO_IR_MID_I32List(...) __VA_ARGS__
#define TEVKO_IR_WIDE_Bool(...)
#define TEVKO_IR_WIDE_DType(...)
#define TEVKO_IR_WIDE_BinOp(...)
#define TEVKO_IR_WIDE_UnOp(...)
#define TEVKO_IR_WIDE_SmallI32(...)
#define TEVKO_IR_WIDE_I32(...)
#define TEVKO_IR_WIDE_F64(...) __VA_ARGS__
#define TEVKO_IR_WIDE_Str(...) __VA_ARGS__
#define TEVKO_IR_WIDE_SharedStr(...)
#define TEVKO_IR_WIDE_Sym(...) __VA_ARGS__
#define TEVKO_IR_WIDE_Name(...)
#define TEVKO_IR_WIDE_OptSym(...)
#define TEVKO_IR_WIDE_OptStr(...) __VA_ARGS__
#define TEVKO_IR_WIDE_Val(...)
#define TEVKO_IR_WIDE_Var(...)
#define TEVKO_IR_WIDE_ValList(...)
#define TEVKO_IR_WIDE_I32List(...)

// Per-member expansions; the trailing role (instructions only) is ignored here.
#define TEVKO_IR_DECL_NARROW_(cat, name, ...) TEVKO_IR_NARROW_##cat(TEVKO_IR_STORE_##cat name;)
#define TEVKO_IR_DECL_NARROW(m) TEVKO_IR_CALL(TEVKO_IR_DECL_NARROW_, m)
#define TEVKO_IR_DECL_MID_(cat, name, ...) TEVKO_IR_MID_##cat(TEVKO_IR_STORE_##cat name;)
#define TEVKO_IR_DECL_MID(m) TEVKO_IR_CALL(TEVKO_IR_DECL_MID_, m)
#define TEVKO_IR_DECL_WIDE_(cat, name, ...) TEVKO_IR_WIDE_##cat(TEVKO_IR_STORE_##cat name;)
#define TEVKO_IR_DECL_WIDE(m) TEVKO_IR_CALL(TEVKO_IR_DECL_WIDE_, m)
#define TEVKO_IR_PARAM_(cat, name, ...) TEVKO_IR_TYPE_##cat name##_
#define TEVKO_IR_PARAM(m) TEVKO_IR_CALL(TEVKO_IR_PARAM_, m)
#define TEVKO_IR_INIT_NARROW_(cat, name, ...) TEVKO_IR_NARROW_##cat(, name(std::move(name##_)))
#define TEVKO_IR_INIT_NARROW(m) TEVKO_IR_CALL(TEVKO_IR_INIT_NARROW_, m)
#define TEVKO_IR_INIT_MID_(cat, name, ...) TEVKO_IR_MID_##cat(, name(std::move(name##_)))
#define TEVKO_IR_INIT_MID(m) TEVKO_IR_CALL(TEVKO_IR_INIT_MID_, m)
#define TEVKO_IR_INIT_WIDE_(cat, name, ...) TEVKO_IR_WIDE_##cat(, name(std::move(name##_)))
#define TEVKO_IR_INIT_WIDE(m) TEVKO_IR_CALL(TEVKO_IR_INIT_WIDE_, m)
#define TEVKO_IR_EQ_(cat, name, ...) &&::tevko::ir::detail::MemberEquals(name, o.name)
#define TEVKO_IR_EQ(m) TEVKO_IR_CALL(TEVKO_IR_EQ_, m)
#define TEVKO_IR_IDENTICAL_(cat, name, ...) &&::tevko::ir::detail::MemberIdentical(name, o.name)
#define TEVKO_IR_IDENTICAL(m) TEVKO_IR_CALL(TEVKO_IR_IDENTICAL_, m)
#define TEVKO_IR_HASH_(cat, name, ...) h = h * ::tevko::ir::detail::kHashFactor + ::tevko::ir::detail::MemberHash(name);
#define TEVKO_IR_HASH(m) TEVKO_IR_CALL(TEVKO_IR_HASH_, m)
#define TEVKO_IR_BITS_HASH_(cat, name, ...) h = h * ::tevko::ir::detail::kHashFactor + ::tevko::ir::detail::MemberBitsHash(name);
#define TEVKO_IR_BITS_HASH(m) TEVKO_IR_CALL(TEVKO_IR_BITS_HASH_, m)
#define TEVKO_IR_VISIT_(cat, name, ...) f(std::string_view(#name), ::tevko::ir::detail::Unpacked(name));
#define TEVKO_IR_VISIT(m) TEVKO_IR_CALL(TEVKO_IR_VISIT_, m)
#define TEVKO_IR_VINFO_(cat, name) \
  ::tevko::ir::MemberInfo{#name, ::tevko::ir::MemberCategory::TEVKO_IR_CATEGORY_##cat, ::tevko::ir::MemberRole::None}
#define TEVKO_IR_VINFO(m) TEVKO_IR_CALL(TEVKO_IR_VINFO_, m)
#define TEVKO_IR_IINFO_(cat, name, role) \
  ::tevko::ir::MemberInfo{#name, ::tevko::ir::MemberCategory::TEVKO_IR_CATEGORY_##cat, ::tevko::ir::MemberRole::role}
#define TEVKO_IR_IINFO(m) TEVKO_IR_CALL(TEVKO_IR_IINFO_, m)
#define TEVKO_IR_ONE(m) +1

// Body shared by every generated record: positional constructor, the member
// table, the member visitor, member-wise equality and hash.
#define TEVKO_IR_RECORD_BODY(Base, KindEnum, KindName, TagText, INFO, ...)                   \
  static constexpr KindEnum kKind = KindEnum::KindName;                                      \
  static constexpr std::string_view kTag = TagText;                                          \
  static constexpr std::size_t kMemberCount = 0 TEVKO_IR_FOR_EACH(TEVKO_IR_ONE, __VA_ARGS__); \
  static constexpr std::array<::tevko::ir::MemberInfo, kMemberCount> kMembers{                \
      {TEVKO_IR_FOR_EACH_COMMA(INFO, __VA_ARGS__)}};                                         \
  TEVKO_IR_FOR_EACH(TEVKO_IR_DECL_NARROW, __VA_ARGS__)                                       \
  TEVKO_IR_FOR_EACH(TEVKO_IR_DECL_MID, __VA_ARGS__)                                          \
  TEVKO_IR_FOR_EACH(TEVKO_IR_DECL_WIDE, __VA_ARGS__)                                         \
  explicit KindName(TEVKO_IR_FOR_EACH_COMMA(TEVKO_IR_PARAM, __VA_ARGS__))                    \
      : Base(KindEnum::KindName) TEVKO_IR_FOR_EACH(TEVKO_IR_INIT_NARROW, __VA_ARGS__)        \
            TEVKO_IR_FOR_EACH(TEVKO_IR_INIT_MID, __VA_ARGS__)                                \
            TEVKO_IR_FOR_EACH(TEVKO_IR_INIT_WIDE, __VA_ARGS__) {}                            \
  /* Calls f(name, value) for each member in declaration order. */                         \
  template <class F>                                                                         \
  void ForEachMember([[maybe_unused]] F&& f) const {                                         \
    TEVKO_IR_FOR_EACH(TEVKO_IR_VISIT, __VA_ARGS__)                                           \
  }                                                                                          \
  bool MembersEqual([[maybe_unused]] const KindName& o) const {                              \
    return true TEVKO_IR_FOR_EACH(TEVKO_IR_EQ, __VA_ARGS__);                                 \
  }                                                                                          \
  std::uint32_t MembersHash(std::uint32_t h) const {                                         \
    TEVKO_IR_FOR_EACH(TEVKO_IR_HASH, __VA_ARGS__)                                            \
    return h;                                                                                \
  }
