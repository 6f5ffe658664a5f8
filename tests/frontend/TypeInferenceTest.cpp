#include "frontend/TypeInference.h"

#include <gtest/gtest.h>

#include "frontend/AsyncTransformTestSupport.h"

namespace tevko::frontend {
namespace {

using testing::ParseSource;

std::string Signature(const FunctionDef& f) {
  std::string s = f.Name + "(";
  for (std::size_t i = 0; i < f.Params.size(); ++i)
    s += (i ? ", " : "") + f.Params[i].Name + ": " + (f.Params[i].Type.empty() ? "?" : f.Params[i].Type.Str());
  return s + ") -> " + f.ReturnType;
}

// Parses each text as one module (the first is the main program), infers, and
// returns the signature of every top-level function, one per line.
std::string Infer(const std::vector<std::string>& modules) {
  common::Arena arena;
  std::vector<ProgramNode*> trees;
  for (const auto& m : modules) trees.push_back(ParseSource(m, arena));
  TypeInference::InferProgram(trees[0], {trees.begin() + 1, trees.end()});
  std::string out;
  for (auto* t : trees)
    for (auto* f : t->Functions) out += Signature(*f) + "\n";
  return out;
}

TEST(TypeInferenceTest, ParametersAndReturns) {
  struct Case {
    const char* source;
    const char* signatures;
  };
  const Case cases[] = {
      // Defaults.
      {"def f(x=300):\n    pass\n", "f(x: uint16) -> void\n"},
      {"def f(x=-1):\n    pass\n", "f(x: ?) -> void\n"},
      {"def f(x=3000000000):\n    pass\n", "f(x: uint32) -> void\n"},
      // Call sites, joined.
      {"def f(x):\n    pass\nf(1)\nf(-5)\n", "f(x: int16) -> void\n"},
      {"def f(x):\n    pass\nf(1)\nf(70000)\n", "f(x: uint32) -> void\n"},
      {"def f(x):\n    pass\nf(200)\nf(-200)\n", "f(x: int16) -> void\n"},
      {"def f(x):\n    pass\nf(4294967295)\n", "f(x: uint32) -> void\n"},
      {"def f(x, y):\n    pass\nf(y=1000)\nf(1, 2, 3)\nf(z=5)\n", "f(x: uint8, y: uint16) -> void\n"},
      {"def f(x: int8, y):\n    pass\nf(300, 4)\n", "f(x: int8, y: uint8) -> void\n"},
      // A value of an integer type the pass cannot tell: as wide as int32.
      {"def f(x):\n    pass\nf(int(3))\n", "f(x: int32) -> void\n"},
      {"def f(x):\n    pass\nf(uint16(3))\n", "f(x: uint16) -> void\n"},
      // Only True and False, comparisons among them, and a default: a bool. A
      // number at any call keeps the integer type.
      {"def f(x, y=False):\n    pass\nf(True)\nf(False, y=True)\n", "f(x: bool, y: bool) -> void\n"},
      {"def f(x, y=0):\n    pass\nf(True, y=True)\nf(2)\n", "f(x: uint8, y: uint8) -> void\n"},
      {"v: uint16 = 1\ndef f(x):\n    pass\nf(True)\nf(v == 1)\n", "f(x: bool) -> void\n"},
      // Wherever the call stands: a range, a list, a method.
      {"def f(x):\n    return 1\nfor i in range(f(True)):\n    pass\n", "f(x: bool) -> uint8\n"},
      {"def f(x):\n    return 1\nclass C:\n    def m(self):\n        f(2)\nf(True)\n", "f(x: uint8) -> uint8\n"},
      // Handed on as a value, it may be called with anything: not a bool,
      // and any integer.
      {"def f(x):\n    pass\nf(True)\ng = f\n", "f(x: int32) -> void\n"},
      {"def f(x, y: uint8):\n    return x\ndef g(fn: Callable):\n    pass\nf(1, 2)\ng(f)\n",
       "f(x: int32, y: uint8) -> int32\ng(fn: Callable) -> void\n"},
      // A call through a name given that function and nothing else is its
      // call; through a name given two, it is no one's.
      {"def f(x):\n    pass\ncb: Callable = f\ncb(1.5)\n", "f(x: float) -> void\n"},
      {"def f(x):\n    pass\ndef g(y: uint8):\n    pass\ncb = f\ncb = g\ncb(1.5)\n",
       "f(x: int32) -> void\ng(y: uint8) -> void\n"},
      // A name given only True, False or comparisons is a bool, at the top
      // level or in a function; one given a number too, or set through
      // `global` elsewhere, is not.
      {"flag = True\ndef f(x):\n    pass\nf(flag)\n", "f(x: bool) -> void\n"},
      {"def f(x):\n    pass\ndef g(v: uint8):\n    ok = v > 2\n    if v:\n        ok = False\n    f(ok)\n",
       "f(x: bool) -> void\ng(v: uint8) -> void\n"},
      {"def f(x):\n    pass\ndef g():\n    ok = True\n    ok = 3\n    f(ok)\n", "f(x: int32) -> void\ng() -> void\n"},
      {"flag = True\ndef f(x):\n    pass\ndef s():\n    global flag\n    flag = 5\nf(flag)\n",
       "f(x: int32) -> void\ns() -> void\n"},
      {"def f():\n    done = 1 > 2\n    return done\n", "f() -> bool\n"},
      // Only floats, however written: a float. Handed on, it stays one.
      {"def f(x):\n    pass\nz = 2.5\nf(1.5)\nf(z)\nf(7 / 2)\nf(-z * 2)\n", "f(x: float) -> void\n"},
      {"def f(x):\n    pass\ndef g(y):\n    f(y)\ndef h() -> float:\n    return 1.0\ng(h())\n",
       "f(x: float) -> void\ng(y: float) -> void\nh() -> float\n"},
      {"def f(x=0.5):\n    pass\nf()\n", "f(x: float) -> void\n"},
      // A call in an f-string counts like any other.
      {"def f(x):\n    return 1\nprint(f\"{f(True)}\")\n", "f(x: bool) -> uint8\n"},
      {"def f(x):\n    return 1\nprint(f\"{f(300)}\")\nf(False)\n", "f(x: uint16) -> uint8\n"},
      // A bool parameter passed on or returned is a bool, and so is a call of
      // a function returning one.
      {"def f(x):\n    return x\ndef g(y):\n    f(y)\ng(False)\n", "f(x: bool) -> bool\ng(y: bool) -> void\n"},
      {"def f(x):\n    pass\ndef g(v: uint8):\n    return v > 3\nf(g(1))\n", "f(x: bool) -> void\ng(v: uint8) -> bool\n"},
      // ... however the functions are ordered: f is typed after g's flag is.
      {"def f(x):\n    pass\ndef g(y):\n    f(y)\nf(False)\ng(2 > 1)\n", "f(x: bool) -> void\ng(y: bool) -> void\n"},
      // Scopes: a function's declarations, the module's top-level ones.
      {"def f(x):\n    pass\ndef g(a: int8):\n    b: uint16 = 1\n    f(a + b)\n",
       "f(x: int32) -> void\ng(a: int8) -> void\n"},
      {"v: uint16 = 1\ndef f(x):\n    pass\nf(v)\nf(~v)\nf(v == 1)\n", "f(x: uint16) -> void\n"},
      {"def f(x):\n    pass\nf(-x if c else 3)\n", "f(x: int32) -> void\n"},
      // Every call counts wherever it stands (an f-string, a list, a range, a
      // method), and a value of a width the pass cannot tell (an element, a
      // local of a function, a module variable read in one) makes int32.
      {"def f(x):\n    pass\nclass C:\n    def m(self):\n        f(1)\nitems = [f(2)]\nfor i in range(f(3)):\n    pass\n",
       "f(x: uint8) -> void\n"},
      {"n: int32 = 300\ndef f(x):\n    return x\nf(1)\nprint(f\"{f(n)}\")\n", "f(x: int32) -> int32\n"},
      {"n: int32 = 300\ndef f(x):\n    return x\nf(1)\nys = [f(n)]\n", "f(x: int32) -> int32\n"},
      {"n: int32 = 300\ndef f(x):\n    return x\nf(1)\nfor i in range(f(n)):\n    pass\n", "f(x: int32) -> int32\n"},
      {"xs = [100000, 2]\ndef f(x):\n    return x\nf(1)\nf(xs[0])\n", "f(x: int32) -> int32\n"},
      {"def f(x):\n    pass\ndef g():\n    y = 1000\n    f(y)\n    for i in range(3):\n        f(i)\n",
       "f(x: int32) -> void\ng() -> void\n"},
      {"n: int32 = 300\ndef f(x):\n    pass\ndef g():\n    f(n)\nf(1)\n", "f(x: int32) -> void\ng() -> void\n"},
      // ... handed on through a parameter and a return, to a fixed point.
      {"def f(x):\n    return x\ndef g(v):\n    return f(v)\nxs = [100000]\nys = [g(xs[0])]\n",
       "f(x: int32) -> int32\ng(v: int32) -> int32\n"},
      // An instance leaves the parameter as it was.
      {"class C:\n    def m(self):\n        f(self)\ndef f(x):\n    pass\nf(C())\n", "f(x: ?) -> void\n"},
      // Returns.
      {"def g():\n    return 5\n", "g() -> uint8\n"},
      {"def g(c: uint8):\n    if c:\n        return 5\n    return 300\n", "g(c: uint8) -> uint16\n"},
      {"def g(c: uint8):\n    if c:\n        return 1.5\n    return 3\n", "g(c: uint8) -> void\n"},
      {"def g():\n    y = 1\n    return y\n", "g() -> int32\n"},
      {"def g():\n    return 1, 2\n", "g() -> void\n"},
      {"def h(x: uint8):\n    return x << 4\n", "h(x: uint8) -> uint8\n"},
      {"def h(x: int):\n    return x\n", "h(x: int) -> int16\n"},
      {"def h() -> uint16:\n    return 1\n", "h() -> uint16\n"},
      // A parameter typed from a call feeds the return type in the same pass.
      {"def h(x):\n    return x\nh(300)\n", "h(x: uint16) -> uint16\n"},
      // Two passes: g returns h(), and h is inferred after g.
      {"def g():\n    return h()\ndef h():\n    return 300\n", "g() -> uint16\nh() -> uint16\n"},
      // ... and a parameter that depends on a later return type.
      {"def f(x):\n    pass\ndef g():\n    f(h())\ndef h():\n    return 9\n",
       "f(x: uint8) -> void\ng() -> void\nh() -> uint8\n"},
      // Overloaded names and non-candidates.
      {"def f(x):\n    pass\ndef f(x, y):\n    pass\nf(1)\n", "f(x: ?) -> void\nf(x: ?, y: ?) -> void\n"},
      {"@inline\ndef f(x):\n    return x\nf(1)\n", "f(x: ?) -> void\n"},
      {"@interrupt\ndef f():\n    return 1\n", "f() -> void\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Infer({c.source}), c.signatures) << c.source;
}

// A parameter its body steps holds what the steps reach, not only what its
// arguments hold: int32 below 32 bits, as a stepped local is. A step that a
// mask, a remainder or a shift to the right takes back keeps it narrow.
TEST(TypeInferenceTest, SteppedParameters) {
  struct Case {
    const char* body;
    const char* signature;
  };
  const Case cases[] = {
      {"    x = x + 1\n    return x\n", "f(x: int32) -> int32\n"},
      {"    x += 1\n", "f(x: int32) -> void\n"},
      {"    x -= 1\n", "f(x: int32) -> void\n"},
      {"    x <<= 1\n", "f(x: int32) -> void\n"},
      {"    x = 2 * x - 10\n", "f(x: int32) -> void\n"},
      {"    x = x ** 2\n", "f(x: int32) -> void\n"},
      {"    for i in range(3):\n        x *= 3\n", "f(x: int32) -> void\n"},
      {"    while x < 1000:\n        if x > 0:\n            x = x * 2\n", "f(x: int32) -> void\n"},
      {"    x = (x + 1) % 256\n    return x\n", "f(x: uint8) -> uint8\n"},
      {"    x = (x + 3) & 255\n", "f(x: uint8) -> void\n"},
      {"    x >>= 1\n", "f(x: uint8) -> void\n"},
      {"    x = x // 2\n", "f(x: uint8) -> void\n"},
      {"    y = x + 1\n    return y\n", "f(x: uint8) -> int32\n"},
      // A nested function's name of its own is not the parameter.
      {"    @inline\n    def g(x):\n        x += 1\n    return x\n", "f(x: uint8) -> uint8\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Infer({std::string("def f(x):\n") + c.body + "f(200)\n"}), c.signature) << c.body;
  // Already 32 bits wide: stays as the arguments make it.
  EXPECT_EQ(Infer({"def f(x):\n    x += 1\nf(3000000000)\n"}), "f(x: uint32) -> void\n");
  // A default, and a call from another function's parameter.
  EXPECT_EQ(Infer({"def f(x=3):\n    x *= 100\n    return x\n"}), "f(x: int32) -> int32\n");
  EXPECT_EQ(Infer({"def f(x):\n    x += 1\n    return x\ndef g(v):\n    return f(v)\ng(1)\n"}),
            "f(x: int32) -> int32\ng(v: uint8) -> int32\n");
  // The other parameters keep their widths.
  EXPECT_EQ(Infer({"def f(x, y):\n    x += y\nf(1, 2)\n"}), "f(x: int32, y: uint8) -> void\n");
}

// A text, or a float beside another kind of value, is refused at the call
// that shows it: no type would compute what Python does.
TEST(TypeInferenceTest, RefusesTextsAndMixedFloats) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const char* const text = "cannot infer the type of parameter 'x' of 'f' from a text; annotate it, as in def "
                           "f(x: const[str]):";
  const char* const mixed = "cannot infer the type of parameter 'x' of 'f': it is given a float in one place and "
                            "another kind of value in another; annotate it, as in def f(x: float):";
  const Case cases[] = {
      {"def f(x):\n    pass\nf(1.5)\nf(\"s\")\n", 4, text},
      {"def f(x):\n    pass\nt = \"yo\"\nf(t + \"!\")\n", 4, text},
      {"def f(x):\n    pass\ndef g(n: uint8):\n    f(str(n))\n", 4, text},
      {"def f(x):\n    pass\nf(1.5)\nf(2)\n", 4, mixed},
      {"def f(x):\n    pass\nf(2)\nf(1.5 * 2)\n", 4, mixed},
      {"def f(x):\n    pass\ndef g(y):\n    f(y)\nf(True)\ng(0.5)\n", 5, mixed},
      {"def f(x):\n    pass\nz = 2.5\nz = 1\nf(z)\n", 5, mixed},
      {"def f(x=1):\n    pass\nf(0.5)\n", 3, mixed},
  };
  for (const Case& c : cases) {
    try {
      Infer({c.source});
      ADD_FAILURE() << "not refused:\n" << c.source;
    } catch (const InferenceRefusal& e) {
      EXPECT_EQ(e.Message(), c.message) << c.source;
      EXPECT_EQ(e.Line(), c.line) << c.source;
    }
  }
  // A function no call runs passes nothing.
  EXPECT_EQ(Infer({"def f(x):\n    pass\ndef unused(n):\n    f(\"s\")\nf(1)\n"}),
            "f(x: uint8) -> void\nunused(n: ?) -> void\n");
}

TEST(TypeInferenceTest, AcrossModules) {
  // Calls in any module feed a candidate of another.
  EXPECT_EQ(Infer({"import m\nset_level(300)\n", "def set_level(v):\n    pass\n"}),
            "set_level(v: uint16) -> void\n");
  // A call in another module's function, deep in its blocks or the value of
  // an augmented assignment, is read in that function's scope.
  EXPECT_EQ(Infer({"import m\ndef g(a: int8):\n    n: int16 = 0\n    while n < 3:\n        if a > 1:\n"
                   "            n += set_level(a)\n        n += 1\n",
                   "def set_level(v):\n    return 1\n"}),
            "g(a: int8) -> void\nset_level(v: int8) -> uint8\n");
  // A bare name defined in two modules is inferred in neither.
  EXPECT_EQ(Infer({"def f(x):\n    return 1\ndef g():\n    return f(1)\nf(2)\n", "def f(x):\n    return 2\n"}),
            "f(x: ?) -> void\ng() -> void\nf(x: ?) -> void\n");
  // Its written return type still feeds calls: the later module's entry wins.
  EXPECT_EQ(Infer({"def r() -> uint8:\n    return 1\ndef f(x):\n    pass\nf(r())\n",
                   "def r() -> uint16:\n    return 2\n"}),
            "r() -> uint8\nf(x: uint16) -> void\nr() -> uint16\n");
  // A call is a bool only when every definition of its callee's name returns
  // one, whichever module comes first.
  const std::string boolG = "def g() -> bool:\n    return True\n";
  const std::string byteG = "def g() -> uint8:\n    return 2\n";
  const std::string callsG = "def f(x):\n    pass\nf(g())\n";
  EXPECT_EQ(Infer({boolG + callsG, "def g() -> bool:\n    return False\n"}),
            "g() -> bool\nf(x: bool) -> void\ng() -> bool\n");
  EXPECT_EQ(Infer({boolG + callsG, byteG}), "g() -> bool\nf(x: uint8) -> void\ng() -> uint8\n");
  EXPECT_EQ(Infer({byteG + callsG, boolG}), "g() -> uint8\nf(x: int32) -> void\ng() -> bool\n");
}

TEST(TypeInferenceTest, ModuleListedTwiceIsInferredOnce) {
  common::Arena arena;
  ProgramNode* main = ParseSource("import m\n", arena);
  ProgramNode* m = ParseSource("def f(x):\n    pass\nf(1)\n", arena);
  // The same tree under two names must not look like two definitions of f.
  TypeInference::InferProgram(main, {m, m, main});
  EXPECT_EQ(m->Functions[0]->Params[0].Type, "uint8");
}

TEST(TypeInferenceTest, JoinTable) {
  const char* types[] = {"uint8", "uint16", "uint32", "int8", "int16", "int32"};
  const char* table[6][6] = {
      {"uint8", "uint16", "uint32", "int16", "int16", "int32"},
      {"uint16", "uint16", "uint32", "int32", "int32", "int32"},
      {"uint32", "uint32", "uint32", "int32", "int32", "int32"},
      {"int16", "int32", "int32", "int8", "int16", "int32"},
      {"int16", "int32", "int32", "int16", "int16", "int32"},
      {"int32", "int32", "int32", "int32", "int32", "int32"},
  };
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) EXPECT_EQ(TypeInference::Join(types[a], types[b]), table[a][b]) << types[a] << " " << types[b];
  EXPECT_EQ(TypeInference::Join("int", "uint8"), "int16");
  EXPECT_EQ(TypeInference::Join("int", "int"), "int16");
}

TEST(TypeInferenceTest, LiteralTypes) {
  const std::pair<std::int32_t, const char*> values[] = {
      {0, "uint8"},        {255, "uint8"},       {256, "uint16"},     {65535, "uint16"},
      {65536, "uint32"},   {-1, "int8"},         {-128, "int8"},      {-129, "int16"},
      {-32768, "int16"},   {-32769, "int32"},    {INT32_MIN, "int32"}, {INT32_MAX, "uint32"},
  };
  for (auto [value, type] : values) EXPECT_EQ(TypeInference::TypeOfIntValue(value), type) << value;
  // A literal node holding a negative pattern was written at 2^31 or more.
  IntegerLiteral big(-1);
  EXPECT_EQ(TypeInference::TypeOfLiteral(big), "uint32");
}

TEST(TypeInferenceTest, Normalize) {
  EXPECT_EQ(TypeInference::Normalize("int"), "int16");
  EXPECT_EQ(TypeInference::Normalize("uint16"), "uint16");
  EXPECT_EQ(TypeInference::Normalize("float"), std::nullopt);
  EXPECT_EQ(TypeInference::Normalize("uint8[4]"), std::nullopt);
}

} // namespace
} // namespace tevko::frontend
