// Model lifecycle, processors, clock, predicates, rotation and the status
// codes of the lifecycle functions.
#include "fixture.h"

#include <dlfcn.h>

namespace tessikor_test {
namespace {

// Finds the shared object that holds tessikor_init, then looks up each name in it with dlsym. The
// lookup takes the string literally, so a function whose exported symbol carried a C++ mangled
// name, or was hidden, would come back null and fail under its own name.
TEST(Exports, EveryFunctionIsExportedByItsPlainName) {
  const char* const names[] = {"tessikor_init",
                               "tessikor_close",
                               "tessikor_reopen",
                               "tessikor_reset_state",
                               "tessikor_set_cpu",
                               "tessikor_get_clock",
                               "tessikor_set_clock",
                               "tessikor_advance_clock",
                               "tessikor_set_next_ig_delay",
                               "tessikor_change_predicate_value",
                               "tessikor_change_predicate_vector",
                               "tessikor_get_current_predicates",
                               "tessikor_set_num_of_rotating_iregs",
                               "tessikor_rotate_registers",
                               "tessikor_clear_register_rotation",
                               "tessikor_set_callback_function_ptr",
                               "tessikor_set_tessikor_print_statistics",
                               "tessik_tb_read_physical_resource",
                               "tessikor_tb_read_inst_destination",
                               "tessikor_resource_write",
                               "tessikor_write_physical_resource",
                               "save_resource_write",
                               "tessikor_end_of_issue_group",
                               "is_false_pred_exec",
                               "tessikor_map_decoder_reg_2_tessik_resource",
                               "tessikor_set_static_function_for_inst_id",
                               "tessikor_get_port_name",
                               "tessikor_number_of_ports",
                               "tessik_get_unit_name",
                               "tessikor_add_trace_record",
                               "tessikor_tb_handle_record",
                               "tessikor_tb_update_state",
                               "tessikor_update_state_on_single_record",
                               "tessikor_get_current_record",
                               "tessik_generate_section_trace"};
  // dladdr answers zero on failure, the reverse of the status codes used elsewhere here. It has to
  // be an ASSERT because dli_fname is used straight after.
  Dl_info where{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&tessikor_init), &where), 0);
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the names are
  // checked in the very copy under test. The handle still adds a reference, which the dlclose
  // below gives back.
  void* lib = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << where.dli_fname;
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

// A plain TEST, not TEST_F(Model), because tests on that fixture start with the model already
// open. The arguments are filled in with real objects so that the closed model is what decides the
// status.
TEST(Lifecycle, CallsBeforeOpeningAnswerNotOpen) {
  TraceRecord r = Operand(1, 1, 3);
  TraceList list{};
  SectionRecord s{};
  EXPECT_EQ(tessikor_close(), kTessikorNotOpen);
  EXPECT_EQ(tessikor_reopen(), kTessikorNotOpen);
  EXPECT_EQ(tessikor_set_cpu(0), kTessikorNotOpen);
  EXPECT_EQ(tessikor_rotate_registers(), kTessikorNotOpen);
  EXPECT_EQ(tessikor_clear_register_rotation(), kTessikorNotOpen);
  EXPECT_EQ(tessik_tb_read_physical_resource(&r, 1, 0, 0, 0), kTessikorNotOpen);
  EXPECT_EQ(tessikor_tb_read_inst_destination(0, 1, &r), kTessikorNotOpen);
  EXPECT_EQ(tessikor_resource_write(&r, 0, 0, 0, 0), kTessikorNotOpen);
  EXPECT_EQ(tessikor_write_physical_resource(&r, 1, 0, 0, 0), kTessikorNotOpen);
  EXPECT_EQ(save_resource_write(&r, 0, 0, 0), kTessikorNotOpen);
  EXPECT_EQ(tessikor_end_of_issue_group(0, 0, 0), kTessikorNotOpen);
  EXPECT_EQ(tessikor_tb_handle_record(&r), kTessikorNotOpen);
  EXPECT_EQ(tessikor_tb_update_state(&list), kTessikorNotOpen);
  EXPECT_EQ(tessikor_update_state_on_single_record(&list, 0), kTessikorNotOpen);
  EXPECT_EQ(tessik_generate_section_trace(&s, 1, 0, 0, &list), kTessikorNotOpen);
  EXPECT_EQ(tessikor_set_static_function_for_inst_id(2, nullptr), kTessikorNotOpen);
  char name[8];
  EXPECT_EQ(tessik_get_unit_name(41, name, sizeof name), kTessikorNotOpen);
  // This function returns a pointer, so a closed model shows as null. The handle has the form that
  // a section trace stores in static_row for instruction id 2.
  EXPECT_EQ(tessikor_resolve_handle(kHandleStaticRow | 2), nullptr);
}

// Checks both sides of two limits. A capacity of 32 is accepted and 33 refused, and since
// processors are numbered from 0, a capacity of 32 allows 0 to 31. The close after the refused
// init proves that no half-open model was left behind.
TEST(Lifecycle, CapacityAboveTheLimitIsRefusedWithoutOpening) {
  EXPECT_EQ(tessikor_init(33), kTessikorBadArgument);
  EXPECT_EQ(tessikor_close(), kTessikorNotOpen);
  ASSERT_EQ(tessikor_init(32), kTessikorOk);
  EXPECT_EQ(tessikor_set_cpu(31), kTessikorOk);
  EXPECT_EQ(tessikor_set_cpu(32), kTessikorBadArgument);
  EXPECT_EQ(tessikor_close(), kTessikorOk);
}

TEST(Lifecycle, NoDecoderMeansNoModel) {
  std::vector<std::int32_t> handles;
  // Takes decoder handles until the decoder answers with a negative value, so that none is left
  // for tessikor_init to open.
  for (std::int32_t h; (h = kq_decoder_open()) >= 0;) handles.push_back(h);
  EXPECT_EQ(tessikor_init(4), kTessikorDecoderFailed);
  EXPECT_EQ(tessikor_close(), kTessikorNotOpen);  // nothing was opened
  // The handles must go back before the next init, which needs one to succeed; keeping them would
  // also starve later tests in the same process.
  for (std::int32_t h : handles) kq_decoder_close(h);
  ASSERT_EQ(tessikor_init(4), kTessikorOk);
  EXPECT_EQ(tessikor_close(), kTessikorOk);
}

// Each value is moved away from what an init would set, so that a second init that reset anything
// would show: the clock is 55 rather than 1, and the capacity asked for is 8 while processor 4
// must still be refused.
TEST_F(Model, OpenStateAndSecondInitKeepsEverything) {
  EXPECT_EQ(tessikor_get_clock(), 1u);
  EXPECT_EQ(tessikor_get_current_predicates(), ~std::uint64_t{0});
  Recorder rec;
  InstallRecorder(rec, {7});
  tessikor_set_clock(55);
  EXPECT_EQ(tessikor_init(8), kTessikorAlreadyOpen);
  EXPECT_EQ(tessikor_get_clock(), 55u);
  EXPECT_EQ(tessikor_set_cpu(3), kTessikorOk);
  EXPECT_EQ(tessikor_set_cpu(4), kTessikorBadArgument);  // the capacity is still 4
  EXPECT_EQ(tessikor_set_cpu(0), kTessikorOk);
  // Callback 7 still installed: a read of a not-ready multimedia result calls it.
  TraceRecord w = Operand(4, 1, 12);
  tessikor_write_physical_resource(&w, 4, 0, 0, 0);
  TraceRecord r = Operand(4, 1, 3);
  tessik_tb_read_physical_resource(&r, 4, 0, 0, 0);
  EXPECT_EQ(rec.slots, std::vector<int>{7});
}

// Processor 2 is expected at clock 0 with no predicates set, whereas processor 0 opens at clock 1
// with all of them set. Going 0, 2, 0, 2 shows that a switch neither copies nor overwrites the
// state of the processor being left.
TEST_F(Model, ProcessorsKeepTheirOwnClockAndPredicates) {
  tessikor_set_clock(100);
  ASSERT_EQ(tessikor_set_cpu(2), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 0u);
  EXPECT_EQ(tessikor_get_current_predicates(), 0u);
  tessikor_set_clock(7);
  tessikor_set_cpu(0);
  EXPECT_EQ(tessikor_get_clock(), 100u);
  tessikor_set_cpu(2);
  EXPECT_EQ(tessikor_get_clock(), 7u);
}

// Processor 1 is current at the close, yet the checks right after init see processor 0: init makes
// it current again and resets its clock from 40 to 1 and its predicates from none to all.
TEST_F(Model, ReopeningAfterAnotherProcessorWasCurrentResetsProcessorZero) {
  tessikor_set_clock(40);
  tessikor_change_predicate_vector(0);
  ASSERT_EQ(tessikor_set_cpu(1), kTessikorOk);
  tessikor_set_clock(90);
  ASSERT_EQ(tessikor_close(), kTessikorOk);
  ASSERT_EQ(tessikor_init(4), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 1u);
  EXPECT_EQ(tessikor_get_current_predicates(), ~std::uint64_t{0});
  tessikor_set_cpu(1);
  EXPECT_EQ(tessikor_get_clock(), 90u);  // the other processor is left as it was
}

TEST_F(Model, CloseAndInitEmptiesTheCallbackSlots) {
  Recorder rec;
  InstallRecorder(rec, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_EQ(tessikor_close(), kTessikorOk);
  ASSERT_EQ(tessikor_init(4), kTessikorOk);
  auto section = Section({"004024140020b060340a40c0f1803c80"});
  TraceList list{};
  ASSERT_EQ(tessik_generate_section_trace(section.data(), 3, 0, 0, &list), kTessikorOk);
  // The trace is replayed as well as built, because some callbacks, such as 8 and 9, belong to the
  // replay and would not show up from building alone.
  ASSERT_EQ(tessikor_tb_update_state(&list), kTessikorOk);
  EXPECT_TRUE(rec.slots.empty());
}

// The slot number is unsigned, so a caller's -1 arrives as 0xFFFFFFFF and has to be caught by the
// upper bound.
TEST_F(Model, CallbackSlotsOutsideOneToTenAreRefused) {
  const struct {
    std::uint32_t slot;
    std::int32_t status;
  } cases[] = {{0, kTessikorBadCallbackSlot},
               {1, kTessikorOk},
               {10, kTessikorOk},
               {11, kTessikorBadCallbackSlot},
               {0xFFFFFFFF, kTessikorBadCallbackSlot}};
  for (const auto& c : cases) EXPECT_EQ(tessikor_set_callback_function_ptr(c.slot, Record<1>), c.status) << c.slot;
  // The answer here is the value passed in, not a status code.
  EXPECT_EQ(tessikor_set_tessikor_print_statistics(1234), 1234);
}

// The clock has 64 bits and the addend 32. The first row needs a carry into the upper half, the
// third needs the addend taken as unsigned (read as -1 it would give 9), and the last wraps to 0.
TEST_F(Model, ClockArithmetic) {
  const struct {
    std::uint64_t start;
    std::uint32_t add;
    std::uint64_t result;
  } cases[] = {
      {4294967295u, 1, 4294967296u}, {0, 0, 0}, {10, 4294967295u, 4294967305u}, {~std::uint64_t{0}, 1, 0},  // -1 + 1
  };
  for (const auto& c : cases) {
    tessikor_set_clock(c.start);
    tessikor_advance_clock(c.add);
    EXPECT_EQ(tessikor_get_clock(), c.result) << c.start << " + " << c.add;
  }
}

// Every row sets the whole vector first, so rows don't depend on each other. A flag of 7 sets just
// one bit, so any nonzero value counts as true. For n = 64 a shift that wrapped would set bit 0
// and give 0xF1, hence the check that 0xF0 survives.
TEST_F(Model, PredicateValueAndVector) {
  const struct {
    std::uint64_t before;
    std::uint32_t n;
    std::uint32_t flag;
    std::uint64_t after;
    std::int32_t status;
  } cases[] = {
      {~std::uint64_t{0}, 5, 0, ~std::uint64_t{0} & ~(std::uint64_t{1} << 5), kTessikorOk},
      {0, 63, 1, std::uint64_t{1} << 63, kTessikorOk},
      {0, 0, 7, 1, kTessikorOk},
      {0xF0, 4, 0, 0xE0, kTessikorOk},
      {0xF0, 64, 1, 0xF0, kTessikorBadArgument},  // refused, vector unchanged
      {0xF0, 200, 0, 0xF0, kTessikorBadArgument},
  };
  for (const auto& c : cases) {
    tessikor_change_predicate_vector(c.before);
    EXPECT_EQ(tessikor_change_predicate_value(c.n, c.flag), c.status) << c.n;
    EXPECT_EQ(tessikor_get_current_predicates(), c.after) << c.n;
  }
  // Cleared first so that the all-ones value below can only come from the reset.
  tessikor_change_predicate_vector(0);
  EXPECT_EQ(tessikor_reset_state(), kTessikorOk);
  EXPECT_EQ(tessikor_get_current_predicates(), ~std::uint64_t{0});
}

// Whether a read of `logical` lands on `physical`: the physical register is
// made busy until cycle 60 and the read must then stall to it.
bool MapsTo(std::uint32_t res_class, std::uint32_t logical, std::uint32_t physical) {
  // Reopening forgets the busy registers of earlier probes but keeps the rotation, so one rotation
  // can be followed by many probes. It keeps the clock too, which is why the clock is set back to
  // 10 each time.
  EXPECT_EQ(tessikor_reopen(), kTessikorOk);
  tessikor_set_clock(10);
  TraceRecord w = Operand(physical, res_class, 3);
  // This call takes the physical number as it is, without rotation; 10 + 50 makes the register
  // ready at 60. The read below goes through tessikor_tb_handle_record, which does apply the
  // rotation.
  EXPECT_EQ(tessikor_write_physical_resource(&w, physical, 0, 50, 0), kTessikorOk);
  TraceRecord r = Operand(logical, res_class, 2, 0, 0x100, kHandlerPredicateRead);
  EXPECT_EQ(tessikor_tb_handle_record(&r), kTessikorOk);
  return tessikor_get_clock() == 60;
}

// Class 1 is the integer registers, 2 the floating-point registers and 5 the predicates.
struct MapCase {
  std::uint32_t res_class, logical, physical;
};

// One rotation sends logical n to physical n - 1, and the lowest rotating register wraps to the
// top: 32 to 127 in class 2, 16 to 63 in class 5. Registers below that range stay put, and class 1
// doesn't move while its rotating count is 0.
TEST_F(Model, RotationWithoutRotatingIntegerRegisters) {
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  const MapCase cases[] = {{2, 32, 127}, {2, 33, 32}, {2, 127, 126}, {2, 31, 31}, {5, 16, 63},
                           {5, 17, 16},  {5, 15, 15}, {1, 32, 32},   {1, 40, 40}};
  for (const auto& c : cases)
    EXPECT_TRUE(MapsTo(c.res_class, c.logical, c.physical)) << c.res_class << ":" << c.logical;
}

// With 8 rotating registers, class 1 wraps within 32 to 39. After two rotations 34 maps to 32,
// while 32 goes two below the base and lands on 32 - 2 + 8 = 38; 40 lies outside the range and is
// unchanged.
TEST_F(Model, RotationOfEightIntegerRegistersAndClearing) {
  ASSERT_EQ(tessikor_set_num_of_rotating_iregs(8), kTessikorOk);
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  const MapCase rotated[] = {{1, 32, 38}, {1, 33, 39}, {1, 34, 32},  {1, 39, 37},
                             {1, 40, 40}, {1, 31, 31}, {2, 32, 126}, {5, 16, 62}};
  for (const auto& c : rotated)
    EXPECT_TRUE(MapsTo(c.res_class, c.logical, c.physical)) << c.res_class << ":" << c.logical;
  ASSERT_EQ(tessikor_clear_register_rotation(), kTessikorOk);
  const MapCase cleared[] = {{1, 32, 32}, {1, 39, 39}, {2, 32, 32}, {5, 16, 16}};
  for (const auto& c : cleared)
    EXPECT_TRUE(MapsTo(c.res_class, c.logical, c.physical)) << c.res_class << ":" << c.logical;
  // The count went back to 0: a rotation leaves class 1 alone.
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  EXPECT_TRUE(MapsTo(1, 32, 32));
}

// 96 covers integer registers 32 to 127, the whole range above the fixed ones. The refused 97 must
// leave 96 in force: logical 32 then wraps to 127, where a count dropped to 0 would leave it at
// 32.
TEST_F(Model, RotatingCountBeyondTheIntegerFileIsRefused) {
  EXPECT_EQ(tessikor_set_num_of_rotating_iregs(96), kTessikorOk);
  EXPECT_EQ(tessikor_set_num_of_rotating_iregs(97), kTessikorBadArgument);
  ASSERT_EQ(tessikor_rotate_registers(), kTessikorOk);
  EXPECT_TRUE(MapsTo(1, 32, 127));
}

TEST_F(Model, ReopenRenewsResourcesButKeepsClocksAndMaps) {
  TraceRecord w = Operand(9, 1, 3);
  tessikor_set_clock(10);
  tessikor_write_physical_resource(&w, 9, 0, 40, 0);
  tessikor_rotate_registers();
  ASSERT_EQ(tessikor_reopen(), kTessikorOk);
  EXPECT_EQ(tessikor_get_clock(), 10u);
  TraceRecord r = Operand(9, 1, 2);
  // Had the write survived, register 9 would be ready at 10 + 40 = 50 and this read would move the
  // clock there.
  tessik_tb_read_physical_resource(&r, 9, 0, 0, 0);
  EXPECT_EQ(tessikor_get_clock(), 10u);  // the write was forgotten
  EXPECT_TRUE(MapsTo(2, 32, 127));       // the rotation was not
}

}  // namespace
}  // namespace tessikor_test
