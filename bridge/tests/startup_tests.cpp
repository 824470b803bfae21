// Start-up by InitDLL and engine-driven start-up: which packs are kept, the
// function records, the merged message table and the version rule.
#include <cstring>

#include "pack/pack.h"
#include "scenario.h"

namespace bridge_test {
namespace {

using engine::Value;

class StartupTest : public BridgeTest {};

TEST_F(StartupTest, NoEngineVersionMeansNoRegistry) {
  Start({"mainpack"}, 0.0f);
  EXPECT_TRUE(lib_->functions.empty());
  EXPECT_TRUE(lib_->messages.empty());
  // IsLoaded opens with RTLD_NOLOAD, so the check cannot itself bring the pack in; false means
  // that the bridge never loaded it or has let it go.
  EXPECT_FALSE(IsLoaded(scenario_->Efi(0, "mainpack")));
}

TEST_F(StartupTest, NothingBesideTheBridgeGivesEmptyTables) {
  for (bool make_efi : {false, true}) {
    // Start always creates efi/, so the fixture members are filled by hand here to cover a missing
    // folder as well as an empty one.
    scenario_ = std::make_unique<Scenario>(std::vector<std::string>{}, false, make_efi);
    engine_ = std::make_unique<engine::Engine>();
    lib_ = engine_->Load(scenario_->Bridge());
    ASSERT_NE(lib_, nullptr);
    EXPECT_TRUE(lib_->functions.empty()) << make_efi;
    EXPECT_TRUE(lib_->messages.empty()) << make_efi;
    // The engine must go before the next pass replaces scenario_, whose destructor deletes the
    // folder the bridge was loaded from.
    engine_.reset();
  }
}

TEST_F(StartupTest, TwoPacksGetConsecutiveMessageBases) {
  Start({"mainpack", "pack5"});
  // Entries 0 to 22 are the bridge's own, 23 to 76 the main pack's 54 and 77 to 81 the five of
  // pack5: 23 + 54 + 5 = 82.
  ASSERT_EQ(lib_->messages.size(), 82u);
  EXPECT_EQ(lib_->messages[0], "floating point error");
  EXPECT_EQ(lib_->messages[2], "Tabulon Null Pointer error ");
  EXPECT_EQ(lib_->messages[20], "integer too small");
  EXPECT_EQ(lib_->messages[21], "");
  EXPECT_EQ(lib_->messages[22], "");
  EXPECT_EQ(lib_->messages[23], "main message 1");
  EXPECT_EQ(lib_->messages[76], "main message 54");
  EXPECT_EQ(lib_->messages[77], "five one");
  EXPECT_EQ(lib_->messages[81], "five five");
  // The second pack's own message 2 is entry 78 of the merged table.
  auto r = Call("five_fail", {Value(2.0), Value(0.0)});
  // A pack counts its messages from 1, so message 2 at base 77 is 77 + 2 - 1 = 78. The 0 blames
  // the call as a whole, not an argument.
  EXPECT_EQ(Error(r), std::make_pair(78, 0));
  EXPECT_EQ(r.error->text, "five two");
}

TEST_F(StartupTest, PackWithoutFunctionsIsDroppedAndFreed) {
  Start({"emptypack", "pack5"});
  EXPECT_FALSE(IsLoaded(scenario_->Efi(0, "emptypack")));
  EXPECT_TRUE(IsLoaded(scenario_->Efi(1, "pack5")));
  // Its seven messages are not counted: the next pack starts at 23.
  ASSERT_EQ(lib_->messages.size(), 28u);
  EXPECT_EQ(lib_->messages[23], "five one");
}

// zeropack registers zero_one and then returns 0; versionpack returns 1 although it stated -9.0 to
// an engine at -7.0. So neither a completed registration nor a returned 1 is enough for a pack to
// be kept.
TEST_F(StartupTest, LibrariesThatFailTheKeepRulesAreDropped) {
  Start({"noentrypack", "zeropack", "versionpack", "pack5"});
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(IsLoaded(scenario_->Efi(k, k == 0 ? "noentrypack" : k == 1 ? "zeropack" : "versionpack")));
  EXPECT_EQ(lib_->Find("zero_one"), -1);
  EXPECT_EQ(lib_->Find("newer_one"), -1);
  // Both functions are pack5's, five_fail and five_offset, and 28 is 23 + 5: the three dropped
  // libraries leave no gap in either table.
  EXPECT_EQ(lib_->functions.size(), 2u);
  EXPECT_EQ(lib_->messages.size(), 28u);
}

struct VersionCase {
  float engine;
  bool kept;
};

class VersionRuleTest : public BridgeTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRuleTest, PackStatingMinusSeven) {
  Start({"pack5"}, GetParam().engine);
  // Find gives -1 for an unknown name, so a result of 0 or more means the pack was kept.
  EXPECT_EQ(lib_->Find("five_fail") >= 0, GetParam().kept) << GetParam().engine;
}

// Versions are negative and a newer one is further from zero, so an engine at -8.5 keeps a pack
// that states -7.0 and one at -5.0 does not. The comparison has a small tolerance: -6.9999995f is
// the float next to -7.0 and still passes, while -6.99f is too far off. The sign counts, so 7.0 is
// refused, and so is negative zero.
INSTANTIATE_TEST_SUITE_P(Versions, VersionRuleTest,
                         ::testing::Values(VersionCase{-7.0f, true}, VersionCase{-8.5f, true},
                                           VersionCase{-6.9999995f, true}, VersionCase{-6.99f, false},
                                           VersionCase{-5.0f, false}, VersionCase{7.0f, false},
                                           VersionCase{-0.0f, false}));

TEST_F(StartupTest, FunctionRecordsForTheEngine) {
  Start({"mainpack"});
  const auto& f = lib_->functions;
  // For a missing name Find gives -1, which becomes a huge index, so at() throws instead of
  // reading outside the vector.
  auto info = [&](const char* name) -> const EfiFunctionInfo& { return f.at(lib_->Find(name)); };

  // A leading output file is not counted.
  const EfiFunctionInfo& out = info("outfile");
  // The count is 2 while three type bytes are filled. Code that walks arg_types by arg_count has
  // to allow one more when the first type is EfiArgOutFile.
  EXPECT_EQ(out.arg_count, 2);
  EXPECT_EQ(out.arg_types[0], EfiArgOutFile);
  EXPECT_EQ(out.arg_types[1], EfiArgRealScalar);
  EXPECT_EQ(out.arg_types[2], EfiArgRealScalar);
  EXPECT_EQ(out.arg_types[3], 0);

  // Twelve arguments: the count says 12, ten type bytes are filled.
  const EfiFunctionInfo& twelve = info("twelve");
  // The function stays listed with its true count even though a call with twelve arguments is
  // answered with message 9.
  EXPECT_EQ(twelve.arg_count, 12);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(twelve.arg_types[k], EfiArgRealScalar) << k;
  for (int k = 10; k < 13; ++k) EXPECT_EQ(twelve.arg_types[k], 0) << k;

  EXPECT_EQ(info("tolorg").uses_tolerance, 1);
  EXPECT_EQ(info("tolorg").uses_origin, 1);
  EXPECT_EQ(info("tol").uses_origin, 0);
  EXPECT_EQ(info("id_cm").kind, 13);
  EXPECT_STREQ(info("id_cm").name, "id_cm");

  // Type bytes by pack type code.
  const std::pair<const char*, uint8_t> mapped[] = {
      {"id_cs", EfiArgComplexScalar}, {"id_cm", EfiArgMatrix},  {"id_cv", EfiArgComplexVector},
      {"id_rs", EfiArgRealScalar},    {"id_rm", EfiArgMatrix},  {"id_rv", EfiArgRealVector},
      {"id_int", EfiArgInteger},      {"any", EfiArgAny},       {"infile", EfiArgInFile},
      {"bad_arg", EfiArgAny}};
  // Real and complex matrices share EfiArgMatrix, so this byte cannot keep a complex matrix away
  // from id_rm; the bridge refuses it during the call. bad_arg has an unused type code but still
  // gets a record, with EfiArgAny, and its error also appears only when it is called.
  for (auto [name, type] : mapped) EXPECT_EQ(info(name).arg_types[0], type) << name;
}

TEST_F(StartupTest, TextsByIndex) {
  Start({"mainpack"});
  int32_t n = static_cast<int32_t>(lib_->functions.size());
  const char* text = "x";
  for (int32_t bad : {-1, n, n + 100}) {
    // The text is set to a non-null value before each query, so a null afterwards must have been
    // stored by the call. The index n is the first one past the end.
    text = "x";
    lib_->get_parameters(bad, &text);
    EXPECT_EQ(text, nullptr) << bad;
    text = "x";
    lib_->get_description(bad, &text);
    EXPECT_EQ(text, nullptr) << bad;
  }
  EXPECT_EQ(lib_->Parameters(lib_->Find("id_rs")), "params");
  EXPECT_EQ(lib_->Description(lib_->Find("infile_ext")), "d");
  void* table = &text;
  auto get_table = reinterpret_cast<EfiGetTranslationTableFn>(GetProcAddress(lib_->module, "GetTranslationTable"));
  get_table(&table);
  EXPECT_EQ(table, nullptr);
}

TEST_F(StartupTest, RegistrationOutsideALoadIsRefused) {
  Start({"mainpack"});
  auto table_of = reinterpret_cast<const BridgeTable* (*)()>(
      GetProcAddress(LoadLibrary(scenario_->Efi(0, "mainpack").c_str()), "pack_table"));
  ASSERT_NE(table_of, nullptr);
  const BridgeTable* t = table_of();
  static const int32_t rs[] = {4};
  EXPECT_EQ(t->CreateVORNFunctionPack(nullptr, -7.0f), 0);
  EXPECT_EQ(t->CreateVORNFunctionEx(nullptr, "late", 13, "", "", nullptr, 4, 1, rs, 0, 0), nullptr);
  EXPECT_EQ(t->CreateVORNErrorMessageTable(nullptr, 0, nullptr), 0);
  // Exported by name too, with the same rule.
  auto by_name = reinterpret_cast<int32_t (*)(HMODULE, float)>(GetProcAddress(lib_->module, "CreateVORNFunctionPack"));
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name(nullptr, -7.0f), 0);
  // Gives back the reference taken by LoadLibrary above. That handle was not kept, so the module
  // is found again from the address of one of its functions.
  FreeLibrary(ModuleFromAddress(reinterpret_cast<const void*>(table_of)));
}

// --- engine-driven start-up, driven by hand through the exports ---------

struct Exports {
  EfiVersionFn version;
  // These four entries return nothing; success, 1 or 0, comes back through the last pointer.
  void (*prolog)(HMODULE, HMODULE, const EfiCallbackTable*, int32_t*);
  // In these tests the middle argument of load and commit is 0 for a pack and 1 for a user
  // library.
  void (*load)(HMODULE, int32_t, int32_t*);
  void (*commit)(HMODULE, int32_t, int32_t*);
  void (*epilog)(EfiFunctionInfo**, int32_t*, EfiMessageTable*, int32_t*, intptr_t**, void**, int32_t*);
  EfiExecuteFn execute;

  // The pointers are valid only while m stays loaded, so the fixture must not call through them
  // after freeing the bridge.
  explicit Exports(HMODULE m) {
    version = reinterpret_cast<EfiVersionFn>(GetProcAddress(m, "efi_version"));
    prolog = reinterpret_cast<decltype(prolog)>(GetProcAddress(m, "LoadFunctionPackProlog"));
    load = reinterpret_cast<decltype(load)>(GetProcAddress(m, "LoadFunctionPack"));
    commit = reinterpret_cast<decltype(commit)>(GetProcAddress(m, "CommitFunctionPack"));
    epilog = reinterpret_cast<decltype(epilog)>(GetProcAddress(m, "LoadFunctionPackEpilog"));
    execute = reinterpret_cast<EfiExecuteFn>(GetProcAddress(m, "ExecuteEFI"));
  }
};

// Plays the engine's part by hand: state the version, run the prolog, load each pack, then collect
// the tables with the epilog. It does not derive from BridgeTest, so it checks for leftover blocks
// itself.
class EngineDrivenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario_ = std::make_unique<Scenario>(std::vector<std::string>{"mainpack", "emptypack", "noentrypack", "pack5"});
    engine_ = std::make_unique<engine::Engine>();
    bridge_ = LoadLibrary(scenario_->Bridge().c_str());
    ASSERT_NE(bridge_, nullptr);
    x_ = std::make_unique<Exports>(bridge_);
    float v = 0;
    // The version has to be stated before the prolog, which fails without one.
    x_->version(&v, -7.0f);
  }
  void TearDown() override {
    EXPECT_EQ(engine_->LiveBlocks(), 0u);
    // The bridge goes before the packs whose functions it registered, and the engine whose
    // callbacks it was given goes last.
    FreeLibrary(bridge_);
    for (HMODULE m : loaded_) FreeLibrary(m);
    engine_.reset();
  }
  // Efi builds the file name from both k and name, so they must match the list in SetUp: 3 and
  // "pack5" give 03_pack5.so. Each call takes a reference that TearDown releases.
  HMODULE Pack(int k, const char* name) {
    HMODULE m = LoadLibrary(scenario_->Efi(k, name).c_str());
    loaded_.push_back(m);
    return m;
  }
  int32_t Prolog(HMODULE user) {
    int32_t ok = -1;
    // ok starts at -1, which is neither answer, so a prolog that leaves it unwritten is noticed.
    x_->prolog(bridge_, user, engine_->Callbacks(), &ok);
    return ok;
  }
  std::unique_ptr<Scenario> scenario_;
  std::unique_ptr<engine::Engine> engine_;
  HMODULE bridge_ = nullptr;
  std::unique_ptr<Exports> x_;
  std::vector<HMODULE> loaded_;
};

TEST_F(EngineDrivenTest, CallsBeforeThePrologFail) {
  int32_t ok = -1;
  x_->load(Pack(0, "mainpack"), 0, &ok);
  EXPECT_EQ(ok, 0);
  ok = -1;
  x_->commit(loaded_[0], 1, &ok);
  EXPECT_EQ(ok, 0);
  ok = -1;
  // Every output but ok is null, so the refusal has to come before the epilog stores anything
  // else.
  x_->epilog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ok);
  EXPECT_EQ(ok, 0);
}

TEST_F(EngineDrivenTest, PacksHandedInOneByOne) {
  ASSERT_EQ(Prolog(nullptr), 1);
  // A pack without functions is still accepted at this stage, and a refused or null module does
  // not end the sequence: pack5 loads after both.
  struct Step {
    HMODULE module;
    int32_t expected_ok;
  } steps[] = {{Pack(0, "mainpack"), 1}, {Pack(1, "emptypack"), 1}, {Pack(2, "noentrypack"), 0},
               {nullptr, 0},             {Pack(3, "pack5"), 1}};
  for (const auto& s : steps) {
    int32_t ok = -1;
    x_->load(s.module, 0, &ok);
    EXPECT_EQ(ok, s.expected_ok);
  }
  // A user library without a collector is refused.
  int32_t ok = -1;
  // loaded_[0] is the main pack, accepted above as a pack. It is refused as a user library because
  // the prolog was given no user interface.
  x_->load(loaded_[0], 1, &ok);
  EXPECT_EQ(ok, 0);

  EfiFunctionInfo* infos = nullptr;
  int32_t count = 0, message_count = 0;
  EfiMessageTable messages = nullptr;
  intptr_t* words = nullptr;
  void* translation = &ok;
  x_->epilog(&infos, &count, &messages, &message_count, &words, &translation, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(translation, nullptr);
  ASSERT_NE(words, nullptr);
  // emptypack adds nothing here, although its load answered 1.
  EXPECT_EQ(message_count, 23 + 54 + 5);
  EXPECT_STREQ(messages[77], "five one");
  // Engine-handed libraries are never freed by the bridge, kept or not.
  EXPECT_TRUE(IsLoaded(scenario_->Efi(1, "emptypack")));

  // The final word of infile_ext (its units formula) reaches the
  // per-function words.
  int32_t at = -1;
  // words runs parallel to infos, so an index found in one is valid in the other.
  for (int32_t k = 0; k < count; ++k)
    if (std::strcmp(infos[k].name, "infile_ext") == 0) at = k;
  ASSERT_GE(at, 0);
  ASSERT_NE(words[at], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(words[at]), "R := A0");

  // The registered functions run through the engine.
  engine::Library lib;
  // Fills a Library from the epilog's outputs, so that the engine can call through ExecuteEFI
  // without having loaded the bridge itself.
  lib.module = bridge_;
  lib.path = scenario_->Bridge();
  lib.functions.assign(infos, infos + count);
  for (int32_t k = 0; k < message_count; ++k) lib.messages.emplace_back(messages[k]);
  lib.execute = x_->execute;
  auto r = engine_->Call(lib, lib.Find("id_rs"), {Value(2.5)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 2.5);
}

TEST_F(EngineDrivenTest, EpilogWithoutAnyFunctionFails) {
  ASSERT_EQ(Prolog(nullptr), 1);
  int32_t ok = -1;
  x_->load(Pack(1, "emptypack"), 0, &ok);
  EXPECT_EQ(ok, 1);
  // The address of ok serves only as a non-null marker and is never followed; the nulls checked
  // below must come from the failing epilog.
  EfiFunctionInfo* infos = reinterpret_cast<EfiFunctionInfo*>(&ok);
  int32_t count = -1, message_count = -1;
  EfiMessageTable messages = reinterpret_cast<EfiMessageTable>(&ok);
  intptr_t* words = reinterpret_cast<intptr_t*>(&ok);
  void* translation = &ok;
  x_->epilog(&infos, &count, &messages, &message_count, &words, &translation, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(infos, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(messages, nullptr);
  EXPECT_EQ(message_count, 0);
  EXPECT_EQ(words, nullptr);
  EXPECT_EQ(translation, nullptr);
}

// The engine reads each function's units formula back from the final word
// of its registration: the pack's own text pointer, whole on 64-bit.
TEST(UnitsFormula, TravelsFromTheRegistrationToTheEngine) {
  // Declared before the engine so that it is destroyed after it, when the folder is no longer in
  // use.
  Scenario scenario({"unitspack"});
  engine::Engine engine;
  std::string error;
  engine::Library* lib = engine.LoadDriven(scenario.Bridge(), "", {scenario.Efi(0, "unitspack")}, {}, &error);
  ASSERT_NE(lib, nullptr) << error;
  ASSERT_EQ(lib->units_formulas.size(), lib->functions.size());
  struct Case {
    const char* name;
    std::optional<std::string> units;
  } const cases[] = {{"units_sum", "R := A0 ; R += A1"}, {"units_empty", ""}, {"units_none", std::nullopt}};
  for (const Case& c : cases) {
    int32_t at = lib->Find(c.name);
    ASSERT_GE(at, 0) << c.name;
    // An empty formula and no formula must stay distinct: units_empty gives an optional holding
    // "", units_none one without a value.
    EXPECT_EQ(lib->units_formulas[at], c.units) << c.name;
  }
  auto r = engine.Call(*lib, lib->Find("units_sum"), {Value(2.0), Value(3.0)});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 5.0);
}

TEST_F(EngineDrivenTest, UserInterfaceLackingAnEntryGivesNoCollector) {
  // The main pack exports none of the four user entries.
  ASSERT_EQ(Prolog(Pack(0, "mainpack")), 1);
  int32_t ok = -1;
  x_->load(loaded_[0], 1, &ok);
  EXPECT_EQ(ok, 0);
  ok = -1;
  x_->commit(loaded_[0], 1, &ok);
  EXPECT_EQ(ok, 0);
}

TEST_F(EngineDrivenTest, PrologWithoutEngineVersionFails) {
  // Replaces the -7.0 stated in SetUp.
  x_->version(nullptr, 0.0f);
  EXPECT_EQ(Prolog(nullptr), 0);
}

}  // namespace
}  // namespace bridge_test
