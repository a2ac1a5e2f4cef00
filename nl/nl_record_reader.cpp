/*
 * Builds nested records from a file reader in memory taken from the caller's pools. The record
 * functions fill fields in file order and call themselves or each other for nested records,
 * passing a depth that Deep limits. Pool trouble sets allocation_failed_, file trouble stays with
 * file_, and both travel up as a plain false that Status turns into a code. A result is usable
 * only after true, because an output pointer may already be set when a later field fails.
 */
#include "nl/nl_record_reader.h"

#include <string>

#include "utilities/messages.h"
#include "utilities/voxira_status.h"

int NLRecordReader::Status() const {
  if (allocation_failed_) return VOXIRA_ALLOCATE_FAILED;
  return file_.Failed() ? VOXIRA_READ_FAILED : VOXIRA_OK;
}

bool NLRecordReader::PoolFailed() {
  if (!allocation_failed_) report_nonfatal_error("NLStaticGrammar", "Memory allocation failed!\n");
  allocation_failed_ = true;
  return false;
}

// Null has two meanings: a count of zero or less asks for nothing and marks no failure, so callers
// test count > 0 before treating null as an error.
template <typename T>
T *NLRecordReader::Carve(LBUF *pool, std::int64_t count) {
  if (count <= 0) return nullptr;
  // The total size must fit an int: for a T of 8 bytes the largest count let through is 268435455,
  // and anything larger ends as a pool failure.
  void *block = count > INT32_MAX / static_cast<std::int64_t>(sizeof(T))
                    ? nullptr
                    : calloc_in_lbuf_aligned(pool, static_cast<int>(count), static_cast<int>(sizeof(T)));
  if (block == nullptr) PoolFailed();
  return static_cast<T *>(block);
}

// Top-level records have depth 1, so level 100 is still read and level 101 is refused.
bool NLRecordReader::Deep(int depth, const char *who) {
  if (depth <= kNLMaxNesting) return false;
  file_.Refuse(who, "Records nested more than %d deep!\n", kNLMaxNesting);
  return true;
}

bool NLRecordReader::ReadString(char **text) {
  std::string plain;
  if (allocation_failed_ || !file_.ReadString(&plain)) return false;
  *text = strdup_in_lbuf(strings_, plain.c_str());
  return *text != nullptr || PoolFailed();
}

bool NLRecordReader::Data(NLData **value, int depth) {
  const char *who = "ReadNLDataFromFile";
  *value = nullptr;
  // The depth test comes before the tag is read, so even an absent value at level 101 is refused.
  if (allocation_failed_ || Deep(depth, who)) return false;
  std::int32_t tag = 0;
  if (!file_.ReadInt(&tag)) return false;
  // Tag 0 stands for no value: the call succeeds and leaves the pointer null.
  if (tag == 0) return true;
  if (tag < kNLInt || tag > kNLFloat) {
    file_.Fail(who, "Unexpected NL data type!\n");
    return false;
  }
  NLData *data = Carve<NLData>(data_, 1);
  if (data == nullptr) return false;
  data->tag = tag;
  *value = data;
  switch (tag) {
    case kNLInt:
      return file_.ReadInt(&data->integer);
    case kNLString:
      return ReadString(&data->string);
    case kNLFloat:
      return file_.ReadDouble(&data->real);
    case kNLStructure: {
      NLStructureData &s = data->structure;
      // A feature takes at least its name's length and its value's tag.
      if (!file_.ReadCount(&s.count, 8, who)) return false;
      s.features = Carve<NLFeature>(data_, s.count);
      if (s.count > 0 && s.features == nullptr) return false;
      for (std::int32_t i = 0; i < s.count; ++i)
        if (!ReadString(&s.features[i].name) || !Data(&s.features[i].value, depth + 1)) return false;
      return true;
    }
    case kNLList: {
      NLListData &l = data->list;
      if (!file_.ReadCount(&l.count, 4, who)) return false;
      l.items = Carve<NLData *>(data_, l.count);
      if (l.count > 0 && l.items == nullptr) return false;
      for (std::int32_t i = 0; i < l.count; ++i)
        if (!Data(&l.items[i], depth + 1)) return false;
      return true;
    }
    case kNLVariable: {
      NLVariableData &v = data->variable;
      if (!file_.ReadShort(&v.index) || !file_.ReadShort(&v.count)) return false;
      if (!file_.CanHold(v.count, 4)) return file_.Refuse(who, "Failed to read short\n");
      v.path = Carve<char *>(data_, v.count);
      if (v.count > 0 && v.path == nullptr) return false;
      for (int i = 0; i < v.count; ++i)
        if (!ReadString(&v.path[i])) return false;
      return true;
    }
    default: {
      NLFunctionCallData &c = data->call;
      if (!file_.ReadInt(&c.builtin) || !file_.ReadInt(&c.code) || !file_.ReadCount(&c.count, 4, who)) return false;
      // Only a call whose builtin is 0 has its code held to the user function table: with
      // function_count 3, codes 0 to 2 pass.
      if (c.builtin == 0 && !file_.CheckRange(c.code, 0, limits_.function_count - 1, "User function", who))
        return false;
      c.args = Carve<NLData *>(data_, c.count);
      if (c.count > 0 && c.args == nullptr) return false;
      for (std::int32_t i = 0; i < c.count; ++i)
        if (!Data(&c.args[i], depth + 1)) return false;
      return true;
    }
  }
}

// The output is set only once all commands and the end marker are in place, so a failure leaves it
// null.
bool NLRecordReader::ReadCommands(std::int32_t count, LBUF *command_pool, NLCommand **commands) {
  const char *who = "ReadCommandFromFile";
  *commands = nullptr;
  // A command takes at least its type.
  if (count < 0 || !file_.CanHold(count, 2)) return file_.Refuse(who, "Failed to read short\n");
  // The count is widened before the addition, so the largest 32-bit count cannot overflow. The
  // extra element holds the end marker, which means a count of 0 still yields an array.
  NLCommand *array = Carve<NLCommand>(command_pool, static_cast<std::int64_t>(count) + 1);
  if (array == nullptr) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    NLCommand &command = array[i];
    if (!file_.ReadShort(&command.type)) return false;
    switch (command.type) {
      case kNLFillSlot:
        // Slots are numbered from 1 here, while condition indices start at 0. Each command's
        // expression begins again at depth 1.
        if (!file_.ReadShort(&command.operand) ||
            !file_.CheckRange(command.operand, 1, limits_.slot_count, "Fill of slot", who) ||
            !Data(&command.expression, 1))
          return false;
        break;
      case kNLReturn:
        if (!Data(&command.expression, 1)) return false;
        break;
      case kNLConcat:
      case kNLInsertBegin:
      case kNLInsertEnd:
        if (!file_.ReadShort(&command.operand) || !Data(&command.expression, 1)) return false;
        break;
      case kNLBindCall:
      case kNLStringMarker:
        if (!file_.ReadShort(&command.operand)) return false;
        break;
      case 7:
      case 8:
        break;
      default:
        // The flag set below also makes later string, value, condition and expression reads return
        // false at once.
        report_nonfatal_error(who, "Unexpected command type!\n");
        allocation_failed_ = true;  // the status of this failure is 2
        return false;
    }
  }
  array[count].type = kNLEndOfCommands;
  *commands = array;
  return true;
}

bool NLRecordReader::SlotCondition(NLSlotCondition **condition, int depth) {
  const char *who = "ReadSlotSpecFromFile";
  *condition = nullptr;
  if (allocation_failed_ || Deep(depth, who)) return false;
  NLSlotCondition *record = Carve<NLSlotCondition>(data_, 1);
  if (record == nullptr || !file_.ReadInt(&record->type)) return false;
  *condition = record;
  switch (record->type) {
    case kNLSpecNone:
      return true;
    case kNLSpecSlot:
      // The bound joins both table sizes: with slot_count 3 and class_table_size 2, indices 0 to 4
      // pass.
      return file_.ReadInt(&record->index) &&
             file_.CheckRange(record->index, 0, limits_.slot_count + limits_.class_table_size - 1, "Slot spec index",
                              who) &&
             Data(&record->pattern, 1);
    case kNLSpecNot:
    case kNLSpecAny:
    case kNLSpecAll:
      if (!file_.ReadCount(&record->count, 4, who)) return false;
      record->conditions = Carve<NLSlotCondition *>(data_, record->count);
      if (record->count > 0 && record->conditions == nullptr) return false;
      for (std::int32_t i = 0; i < record->count; ++i)
        if (!SlotCondition(&record->conditions[i], depth + 1)) return false;
      return true;
    default:
      file_.Fail(who, "Unexpected slot spec type!\n");
      return false;
  }
}

// Expressions, operands and slot conditions hand one depth on to each other, so together they
// share the limit of 100. Values inside them restart at 1, which bounds the recursion at 100
// levels of these plus 100 of values.
bool NLRecordReader::Expr(NLExpr **expr, int depth) {
  const char *who = "ReadExprFromFile";
  *expr = nullptr;
  if (allocation_failed_ || Deep(depth, who)) return false;
  NLExpr *record = Carve<NLExpr>(data_, 1);
  if (record == nullptr || !file_.ReadInt(&record->type)) return false;
  *expr = record;
  switch (record->type) {
    case 0:
      return true;
    case 1:
    case 2:
      return Expr(&record->first, depth + 1) && Expr(&record->second, depth + 1);
    case 3:
      return Expr(&record->first, depth + 1);
    case 4:
      // The first operand is read whatever the count says; the second follows for a count of 2 or
      // more.
      if (!file_.ReadInt(&record->code) || !file_.ReadInt(&record->operand_count) ||
          !Operand(&record->operands[0], depth + 1))
        return false;
      return record->operand_count < 2 || Operand(&record->operands[1], depth + 1);
    case 5:
      return SlotCondition(&record->condition, depth + 1);
    default:
      file_.Fail(who, "Unknown expression type!\n");
      return false;
  }
}

bool NLRecordReader::Operand(NLOperand **operand, int depth) {
  const char *who = "ReadOperandFromFile";
  *operand = nullptr;
  if (allocation_failed_ || Deep(depth, who)) return false;
  NLOperand *record = Carve<NLOperand>(data_, 1);
  if (record == nullptr || !file_.ReadInt(&record->type)) return false;
  *operand = record;
  switch (record->type) {
    case 1:
    case 2:
      // Type 1 stores two numbers and type 2 stores three.
      for (int i = 0; i < record->type + 1; ++i)
        if (!file_.ReadInt(&record->numbers[i])) return false;
      return true;
    case 3:
      return Data(&record->constant, 1);
    case 4:
      if (!file_.ReadInt(&record->code) || !Operand(&record->first, depth + 1)) return false;
      // Code 4 takes a single operand; for other codes a second one follows in the file.
      return record->code == 4 || Operand(&record->second, depth + 1);
    default:
      file_.Fail(who, "Unknown operand type!\n");
      return false;
  }
}
