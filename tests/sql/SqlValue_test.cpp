// Exact decimals: what a server sends is taken as it is when it already has the column's form,
// every other text is brought into that form (rounded half away from zero, no sign on zero).
// Qt's 8- and 16-bit integers are numbers.

#include <gtest/gtest.h>

#include "sql/DataSet.h"
#include "util/Errors.h"

namespace {

TEST(SqlValue, DecimalTextsOfAScale) {
    const struct {
        const char* text;
        int scale;
        const char* decimal;
    } cases[] = {
        {"12.50", 2, "12.50"}, {"-12.50", 2, "-12.50"}, {"0.00", 2, "0.00"},
        {"-0.00", 2, "0.00"},  {"-0", 0, "0"},          {"007.10", 2, "7.10"},
        {"00", 0, "0"},        {"1.005", 2, "1.01"},    {"-1.005", 2, "-1.01"},
        {"9.999", 2, "10.00"}, {"12", 2, "12.00"},      {"12.5", 2, "12.50"},
        {"12.", 0, "12"},      {".5", 1, "0.5"},        {"+5.00", 2, "5.00"},
        {"12,50", 2, "12.50"}, {"1e3", 2, "1000.00"},   {"-123456789012345", 0, "-123456789012345"},
        {"0.001", 2, "0.00"},  {"-0.001", 2, "0.00"},   {"5", 0, "5"},
        {"-0.5", 2, "-0.50"},  {"-3", 2, "-3.00"},      {"0.5", 3, "0.500"},
        {"120", 1, "120.0"},   {"-0.0", 1, "0.0"},      {"12.", 2, "12.00"},
    };
    for (const auto& c : cases) {
        const QVariant got =
            SqlValue::Convert(QString::fromLatin1(c.text), TFieldType::ftBCD, c.scale, "N");
        EXPECT_EQ(got.toString(), QString::fromLatin1(c.decimal)) << c.text << " scale " << c.scale;
    }
    for (const char* bad : {"1.2.3", "-", "x1", "1-"})
        EXPECT_THROW(SqlValue::Convert(QString::fromLatin1(bad), TFieldType::ftBCD, 2, "N"),
                     Exception)
            << bad;
}

// A parameter given an 8- or 16-bit integer (the Qt types of MySQL's TINYINT and SMALLINT) holds
// a small integer, not its text.
TEST(SqlValue, SmallIntegersAreNumbers) {
    const QVariant values[] = {QVariant::fromValue<char>(12), QVariant::fromValue<signed char>(12),
                               QVariant::fromValue<uchar>(12), QVariant::fromValue<short>(-12),
                               QVariant::fromValue<ushort>(12)};
    for (const QVariant& v : values) {
        TParam p(QStringLiteral("P"));
        p.SetValue(v);
        EXPECT_EQ(FieldTypeName(p.DataType()).toStdString(), "ftSmallint") << v.typeName();
        EXPECT_EQ(p.AsInteger(), v.toInt()) << v.typeName();
    }
}

}  // namespace
