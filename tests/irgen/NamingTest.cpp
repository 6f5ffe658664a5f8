#include "irgen/Naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/CompilerError.h"

using tevko::common::CompilerError;
using tevko::irgen::NameKind;
using tevko::irgen::NameOwner;
using tevko::irgen::Naming;

namespace {

TEST(NamingTest, ModuleAndLocalNames) {
  EXPECT_EQ(Naming::ModulePrefix("a.b"), "a_b_");
  EXPECT_EQ(Naming::ModulePrefix("drivers"), "drivers_");
  EXPECT_EQ(Naming::ModulePrefix(""), "");
  EXPECT_EQ(Naming::ModuleSourceFile("a.b"), "b.py");
  EXPECT_EQ(Naming::ModuleSourceFile("uart"), "uart.py");
  EXPECT_EQ(Naming::LocalName("a_b_f", "x"), "a_b_f.x");
}

TEST(NamingTest, CountersRunOverTheWholeProgram) {
  Naming names;
  EXPECT_EQ(names.NewTemporary(), "tmp_0");
  EXPECT_EQ(names.NewLabel(), "L_0");
  EXPECT_EQ(names.NewTemporary(), "tmp_1");
  EXPECT_EQ(names.NewFlashString(1), "__cstr_0");
  EXPECT_EQ(names.NewFlashString(1), "__cstr_1");
  EXPECT_EQ(names.NewLabel(), "L_1");
  EXPECT_EQ(names.InterruptWrapper("drivers.h", "leds.red", 1), "_irq_synth_drivers_h_leds_red");
}

std::string CollisionOf(Naming& names, const std::string& mangled, const NameOwner& owner, int line) {
  try {
    names.Claim(mangled, owner, line);
  } catch (const CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "CompileError");
    EXPECT_EQ(e.Line(), line);
    EXPECT_EQ(e.Column(), 1);
    return e.Message();
  }
  return "";
}

TEST(NamingTest, DifferentDefinitionsMayNotMeetUnderOneName) {
  int c = 0, bc = 0, other = 0, mainDef = 0;
  struct Case {
    NameOwner first;
    NameOwner second;
    const char* message;  // "" when the second claim is accepted
  };
  const Case cases[] = {
      {{NameKind::Function, "a.b", "c", &c}, {NameKind::Function, "a", "b_c", &bc},
       "name collision: function 'c' of module 'a.b' and function 'b_c' of module 'a' both become "
       "'a_b_c' in the IR; rename one of them"},
      {{NameKind::Function, "a.b", "c", &c}, {NameKind::Function, "", "a_b_c", &mainDef},
       "name collision: function 'c' of module 'a.b' and function 'a_b_c' of the main program both "
       "become 'a_b_c' in the IR; rename one of them"},
      // Two modules whose prefixes meet ("a.b" and "a_b").
      {{NameKind::Function, "a.b", "c", &c}, {NameKind::Global, "a_b", "c", &other},
       "name collision: function 'c' of module 'a.b' and global 'c' of module 'a_b' both become "
       "'a_b_c' in the IR; rename one of them"},
      // One definition reached under one name twice.
      {{NameKind::Function, "a.b", "c", &c}, {NameKind::Function, "x", "c", &c}, ""},
      // Two definitions of one name in one module: left to the duplicate check.
      {{NameKind::Function, "a.b", "c", &c}, {NameKind::Function, "a.b", "c", &other}, ""},
  };
  for (const Case& k : cases) {
    Naming names;
    names.Claim("a_b_c", k.first, 3);
    EXPECT_EQ(CollisionOf(names, "a_b_c", k.second, 7), k.message) << k.second.Module << " " << k.second.Name;
    // The first owner stays.
    ASSERT_TRUE(names.OwnerOf("a_b_c").has_value());
    EXPECT_EQ(names.OwnerOf("a_b_c")->Definition, k.first.Definition);
  }
}

TEST(NamingTest, AnOwnerIsDescribedFromItsOwnCopyOfTheTexts) {
  // The claim's texts are made for the call and gone before the collision.
  int method = 0, global = 0;
  Naming names;
  {
    std::string module = "drivers.uart";
    std::string name = std::string("Port") + ".send";
    names.Claim("drivers_uart_Port_send", NameOwner{NameKind::Method, module, name, &method}, 2);
    module.assign(module.size(), 'x');
    name.assign(name.size(), 'x');
  }
  EXPECT_EQ(CollisionOf(names, "drivers_uart_Port_send",
                        NameOwner{NameKind::Global, "drivers", "uart_Port_send", &global}, 5),
            "name collision: method 'Port.send' of module 'drivers.uart' and global 'uart_Port_send' of module "
            "'drivers' both become 'drivers_uart_Port_send' in the IR; rename one of them");
}

TEST(NamingTest, GeneratedNamesMayNotMeetADefinition) {
  int def = 0;
  Naming names;
  names.Claim("__cstr_0", NameOwner{NameKind::Global, "", "__cstr_0", &def}, 2);
  names.Claim("_irq_synth_h_led", NameOwner{NameKind::Function, "", "_irq_synth_h_led", &def}, 4);
  try {
    names.NewFlashString(9);
    ADD_FAILURE() << "no refusal";
  } catch (const CompilerError& e) {
    EXPECT_EQ(e.Message(), "name collision: global '__cstr_0' of the main program and the flash string "
                           "block the compiler makes both become '__cstr_0' in the IR; rename the global");
    EXPECT_EQ(e.Line(), 9);
  }
  EXPECT_EQ(names.NewFlashString(9), "__cstr_1");
  EXPECT_THROW(names.InterruptWrapper("h", "led", 5), CompilerError);
  EXPECT_EQ(names.InterruptWrapper("h", "blue", 5), "_irq_synth_h_blue");
}

TEST(NamingTest, FieldStorageMeetsTheNamesItsFieldsAreKeptUnder) {
  const std::set<std::string, std::less<>> fields{"pin", "b_c", "io"};
  struct Case {
    const char* Instance;
    const char* Name;
    bool NameIsInstance;
    bool Meets;
  };
  const Case cases[] = {
      {"led", "led_pin", false, true},      // the field itself
      {"led", "led_io_n", false, true},     // a field of the instance held in `io`
      {"led", "led_b_c", false, true},      // a field whose name has a '_'
      {"led", "led_count", false, false},   // no such field
      {"led", "led_pi", false, false},      // a field's name must end where a '_' or the name does
      {"led", "led_pins", false, false},
      {"led", "led", false, false},
      {"led", "le_pin", false, false},
      {"led", "ledpin", false, false},
      {"led", "led_b", false, false},       // a plain name below no field
      {"led", "led_b", true, true},         // an instance whose field "c" is led.b_c's variable
      {"led", "led_x", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Naming::FieldStorageMeets(c.Instance, c.Name, fields, c.NameIsInstance), c.Meets)
        << c.Instance << " / " << c.Name;
}

TEST(NamingTest, HiddenInstancesAvoidTheProgramsOwnNames) {
  Naming names;
  std::int32_t counter = 0;
  EXPECT_EQ(names.NewHiddenInstance("__c", counter), "__c1");
  // The program writes "__c2_pin" and "__operand1_x": the hidden instances
  // skip the numbers whose fields would be those names.
  names.KeepProgramNames({"__c2_pin", "__c30", "__operand1_x"});
  EXPECT_EQ(names.NewHiddenInstance("__c", counter), "__c3");
  EXPECT_EQ(names.NewTemporary(), "tmp_0");
  EXPECT_EQ(names.NewOperandName(), "__operand2");
  EXPECT_EQ(names.NewTemporary(), "tmp_3");
}

} // namespace
