// Statement texts from the schema tables.
#include "cindral/schema.h"

namespace Cindral::schema {

// CHAR and MEMO share the text kind, so code that goes by kind treats them alike; only TypeText
// tells them apart.
Kind KindOf(Type type) {
  switch (type) {
    case Type::INT: return Kind::kInt;
    case Type::CHAR:
    case Type::MEMO: return Kind::kText;
    case Type::BIT: return Kind::kBit;
    case Type::DATETIME: return Kind::kDate;
  }
  return Kind::kInt;
}

// Only CHAR carries its size into the text: size 255 gives "CHAR(255)", and for the other types
// the size is ignored.
std::string TypeText(const ColumnDef& column) {
  switch (column.type) {
    case Type::INT: return "INT";
    case Type::CHAR: return "CHAR(" + std::to_string(column.size) + ")";
    case Type::BIT: return "BIT";
    case Type::DATETIME: return "DATETIME";
    case Type::MEMO: return "MEMO";
  }
  return "INT";
}

std::string CreateTableText(Table table) {
  std::string text = "CREATE TABLE ";
  text += TableAt(table).name;
  text += " (";
  bool first = true;
  for (const ColumnDef& c : ColumnsOf(table)) {
    if (!first) text += ", ";
    first = false;
    text += c.name;
    text += ' ';
    text += TypeText(c);
  }
  text += ')';
  return text;
}

}  // namespace Cindral::schema
