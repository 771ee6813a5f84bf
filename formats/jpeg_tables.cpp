#include "formats/jpeg_tables.h"

#include "records/file_stop.h"

#include <algorithm>
#include <array>

namespace kelvane {

namespace {

using t_bytes = std::vector<std::uint8_t>;

struct t_table {
    std::array<std::uint8_t, 17> bits{};  // bits[l]: codes of length l, 1 to 16
    std::vector<std::uint8_t> values;
    // Coding, from the canonical codes (Annex C).
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
    // By the next 16 bits: the code's length << 8 | its value, 0 for none.
    std::vector<std::uint16_t> lookup;
};

bool make_codes(t_table& table)
{
    std::int32_t next = 0;
    std::size_t k = 0;
    table.length.fill(0);
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < table.bits[l]; ++i, ++k, ++next) {
            if (k >= table.values.size())
                return false;
            table.code[table.values[k]] = static_cast<std::uint16_t>(next);
            table.length[table.values[k]] = static_cast<std::uint8_t>(l);
        }
        if (next > (1 << l))
            return false;
        next <<= 1;
    }
    if (k != table.values.size())
        return false;
    table.lookup.assign(1 << 16, 0);
    for (const std::uint8_t value : table.values) {
        const int l = table.length[value];
        const std::uint32_t first = std::uint32_t{table.code[value]} << (16 - l);
        std::fill_n(table.lookup.begin() + first, std::size_t{1} << (16 - l),
                    static_cast<std::uint16_t>(l << 8 | value));
    }
    return true;
}

// The library's jpeg_gen_optimal_table: Huffman code sizes with a reserved
// symbol 256 (so that no code is all ones), limited to 16 bits by Annex
// K.2's adjustment, then the reserved code taken out; values by code size,
// then by value.
t_table optimal_table(std::array<long, 257> freq)
{
    constexpr int longest = 32;
    std::array<int, longest + 1> bits{};
    std::array<int, 257> size{};
    std::array<int, 257> others;
    others.fill(-1);
    freq[256] = 1;
    for (;;) {
        // The smallest and the next smallest non-zero counts; ties go to
        // the larger symbol.
        int c1 = -1;
        long v = 1000000000L;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        int c2 = -1;
        v = 1000000000L;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        ++size[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++size[c1];
        }
        others[c1] = c2;
        ++size[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++size[c2];
        }
    }
    for (int i = 0; i <= 256; ++i)
        if (size[i])
            ++bits[std::min(size[i], longest)];
    for (int i = longest; i > 16; --i)
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            ++bits[i - 1];
            bits[j + 1] += 2;
            --bits[j];
        }
    int i = 16;
    while (bits[i] == 0)
        --i;
    --bits[i];
    t_table table;
    for (int l = 1; l <= 16; ++l)
        table.bits[l] = static_cast<std::uint8_t>(bits[l]);
    for (int l = 1; l <= longest; ++l)
        for (int symbol = 0; symbol < 256; ++symbol)
            if (size[symbol] == l)
                table.values.push_back(static_cast<std::uint8_t>(symbol));
    return table;
}

// Reads the scan's bits, from `at` to the marker that ends them, through a
// 64-bit window, taking out the zero that follows each 0xFF byte; past the
// end it reads one bits, and `overrun` says whether any were used.
class t_bit_reader {
public:
    t_bit_reader(std::span<const std::uint8_t> data, std::size_t at, std::size_t end) : data_(data), at_(at), end_(end)
    {}

    std::uint32_t bits(int count)
    {
        if (count == 0)
            return 0;
        fill();
        count_ -= count;
        return static_cast<std::uint32_t>(window_ >> count_) & ((1u << count) - 1);
    }

    // The symbol by the table's 16-bit lookup; -1 for none.
    int symbol(const t_table& table)
    {
        fill();
        const std::uint16_t entry = table.lookup[static_cast<std::uint32_t>(window_ >> (count_ - 16)) & 0xFFFF];
        if (entry == 0)
            return -1;
        count_ -= entry >> 8;
        return entry & 0xFF;
    }

    bool overrun() const { return padding_bits_ > count_; }

private:
    void fill()
    {
        while (count_ <= 48) {
            std::uint64_t byte = 0xFF;
            if (at_ < end_) {
                byte = data_[at_];
                at_ += byte == 0xFF ? 2 : 1;
            } else {
                padding_bits_ += 8;
            }
            window_ = window_ << 8 | byte;
            count_ += 8;
        }
    }

    std::span<const std::uint8_t> data_;
    std::size_t at_;
    std::size_t end_;
    std::uint64_t window_ = 0;
    int count_ = 0;  // bits in the window not yet read
    int padding_bits_ = 0;  // of them, those past the end
};

// Writes bits through a 64-bit accumulator, a zero after each 0xFF byte.
class t_bit_writer {
public:
    explicit t_bit_writer(t_bytes& out) : out_(out) {}

    void put(std::uint32_t value, int count)
    {
        accumulator_ = accumulator_ << count | (value & ((std::uint64_t{1} << count) - 1));
        count_ += count;
        while (count_ >= 8) {
            count_ -= 8;
            const auto byte = static_cast<std::uint8_t>(accumulator_ >> count_);
            out_.push_back(byte);
            if (byte == 0xFF)
                out_.push_back(0);
        }
    }

    // The last byte filled with one bits, as the library ends a scan.
    void flush()
    {
        if (count_ > 0)
            put(0x7F, 8 - count_);
    }

private:
    t_bytes& out_;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;
};

struct t_component {
    int id = 0;
    int h = 1;
    int v = 1;
    int dc = 0;  // table numbers of the scan
    int ac = 0;
};

struct t_layout {
    int width = 0;
    int height = 0;
    std::vector<t_component> frame;
    std::vector<int> scan;  // indexes into frame, in scan order
};

// Every block of the scan, its symbols through `symbol` (class 0 DC, 1 AC,
// the table number, the table, the symbol) and its extra bits through
// `extra`. False when the data do not decode, or at the start of a row of
// blocks once the run is asked to stop.
template <class Symbol, class Extra>
bool walk_scan(t_bit_reader& reader, const t_layout& layout, const std::array<std::array<t_table, 4>, 2>& tables,
               Symbol symbol, Extra extra)
{
    int h_max = 1;
    int v_max = 1;
    for (const t_component& c : layout.frame) {
        h_max = std::max(h_max, c.h);
        v_max = std::max(v_max, c.v);
    }
    auto block = [&](const t_component& c) {
        const int dc = reader.symbol(tables[0][c.dc]);
        if (dc < 0 || dc > 11)
            return false;
        symbol(0, c.dc, dc);
        extra(reader.bits(dc), dc);
        for (int k = 1; k < 64;) {
            const int rs = reader.symbol(tables[1][c.ac]);
            if (rs < 0)
                return false;
            symbol(1, c.ac, rs);
            const int run = rs >> 4;
            const int size = rs & 15;
            if (size == 0) {
                if (run != 15)
                    break;
                k += 16;
                continue;
            }
            k += run;
            if (k > 63)
                return false;
            extra(reader.bits(size), size);
            ++k;
        }
        return true;
    };
    auto blocks = [](int side, int factor, int most) { return ((side * factor + most - 1) / most + 7) / 8; };
    if (layout.scan.size() == 1) {
        const t_component& c = layout.frame[static_cast<std::size_t>(layout.scan[0])];
        const long row = blocks(layout.width, c.h, h_max);
        const long count = row * blocks(layout.height, c.v, v_max);
        for (long i = 0; i < count; ++i)
            if ((i % row == 0 && stop_requested()) || !block(c))
                return false;
        return true;
    }
    const long row = (layout.width + 8 * h_max - 1) / (8 * h_max);
    const long mcus = row * ((layout.height + 8 * v_max - 1) / (8 * v_max));
    for (long m = 0; m < mcus; ++m) {
        if (m % row == 0 && stop_requested())
            return false;
        for (const int index : layout.scan) {
            const t_component& c = layout.frame[static_cast<std::size_t>(index)];
            for (int b = 0; b < c.h * c.v; ++b)
                if (!block(c))
                    return false;
        }
    }
    return true;
}

std::uint16_t u16_at(std::span<const std::uint8_t> data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

void put_u16(t_bytes& out, std::size_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

bool jpeg_optimise_tables(std::span<const std::uint8_t> standard, std::vector<std::uint8_t>& optimised)
{
    if (standard.size() < 4 || standard[0] != 0xFF || standard[1] != 0xD8)
        return false;
    std::array<std::array<t_table, 4>, 2> tables;
    // Where each table's DHT marker stands, to be written anew.
    struct t_table_marker {
        std::size_t at;
        std::size_t bytes;
        int table_class;
        int number;
    };
    std::vector<t_table_marker> table_markers;
    t_layout layout;
    std::size_t at = 2;
    for (;;) {
        if (at + 4 > standard.size() || standard[at] != 0xFF)
            return false;
        const std::uint8_t marker = standard[at + 1];
        const std::size_t bytes = u16_at(standard, at + 2);
        if (bytes < 2 || at + 2 + bytes > standard.size())
            return false;
        const auto body = standard.subspan(at + 4, bytes - 2);
        if (marker == 0xC4) {
            // One table per marker, as the library writes them.
            if (body.size() < 17)
                return false;
            const int table_class = body[0] >> 4;
            const int number = body[0] & 15;
            if (table_class > 1 || number > 3)
                return false;
            t_table& table = tables[table_class][number];
            std::size_t count = 0;
            for (int l = 1; l <= 16; ++l)
                count += table.bits[l] = body[l];
            if (body.size() != 17 + count)
                return false;
            table.values.assign(body.begin() + 17, body.end());
            if (!make_codes(table))
                return false;
            table_markers.push_back({at, bytes + 2, table_class, number});
        } else if (marker == 0xC0 || marker == 0xC1) {
            if (body.size() < 6)
                return false;
            layout.height = u16_at(body, 1);
            layout.width = u16_at(body, 3);
            const std::size_t components = body[5];
            if (body.size() != 6 + 3 * components || components == 0 || body[0] != 8)
                return false;
            for (std::size_t c = 0; c < components; ++c)
                layout.frame.push_back({body[6 + 3 * c], body[7 + 3 * c] >> 4, body[7 + 3 * c] & 15, 0, 0});
        } else if (marker == 0xDA) {
            if (body.empty() || body.size() != 1 + 2 * std::size_t{body[0]} + 3 || layout.frame.empty())
                return false;
            for (std::size_t s = 0; s < body[0]; ++s) {
                const auto found = std::find_if(layout.frame.begin(), layout.frame.end(),
                                                [&](const t_component& c) { return c.id == body[1 + 2 * s]; });
                if (found == layout.frame.end() || (body[2 + 2 * s] >> 4) > 3 || (body[2 + 2 * s] & 15) > 3)
                    return false;
                found->dc = body[2 + 2 * s] >> 4;
                found->ac = body[2 + 2 * s] & 15;
                layout.scan.push_back(static_cast<int>(found - layout.frame.begin()));
            }
            at += 2 + bytes;
            break;
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
                   marker == 0xDD) {
            return false;  // progressive, arithmetic, lossless or restart markers
        }
        at += 2 + bytes;
    }
    if (layout.width == 0 || layout.height == 0)
        return false;
    // The scan's data end at the first 0xFF not followed by a zero: the
    // file's last two bytes, its end marker.
    std::size_t end = at;
    while (end + 1 < standard.size() && !(standard[end] == 0xFF && standard[end + 1] != 0))
        end += standard[end] == 0xFF ? 2 : 1;
    if (end + 2 != standard.size() || standard[end + 1] != 0xD9)
        return false;
    std::array<std::array<std::array<long, 257>, 4>, 2> counts{};
    {
        t_bit_reader reader(standard, at, end);
        if (!walk_scan(
                reader, layout, tables,
                [&](int table_class, int number, int symbol) { ++counts[table_class][number][symbol]; },
                [](std::uint32_t, int) {}) ||
            reader.overrun())
            return false;
    }
    std::array<std::array<t_table, 4>, 2> best;
    for (const t_table_marker& m : table_markers) {
        best[m.table_class][m.number] = optimal_table(counts[m.table_class][m.number]);
        if (!make_codes(best[m.table_class][m.number]))
            return false;
    }

    optimised.clear();
    optimised.reserve(standard.size());
    std::size_t copied = 0;
    for (const t_table_marker& m : table_markers) {
        optimised.insert(optimised.end(), standard.begin() + static_cast<std::ptrdiff_t>(copied),
                         standard.begin() + static_cast<std::ptrdiff_t>(m.at));
        const t_table& table = best[m.table_class][m.number];
        optimised.push_back(0xFF);
        optimised.push_back(0xC4);
        put_u16(optimised, 2 + 1 + 16 + table.values.size());
        optimised.push_back(static_cast<std::uint8_t>(m.table_class << 4 | m.number));
        optimised.insert(optimised.end(), table.bits.begin() + 1, table.bits.end());
        optimised.insert(optimised.end(), table.values.begin(), table.values.end());
        copied = m.at + m.bytes;
    }
    optimised.insert(optimised.end(), standard.begin() + static_cast<std::ptrdiff_t>(copied),
                     standard.begin() + static_cast<std::ptrdiff_t>(at));
    t_bit_reader reader(standard, at, end);
    t_bit_writer writer(optimised);
    if (!walk_scan(
            reader, layout, tables,
            [&](int table_class, int number, int symbol) {
                const t_table& table = best[table_class][number];
                writer.put(table.code[symbol], table.length[symbol]);
            },
            [&](std::uint32_t value, int count) { writer.put(value, count); }))
        return false;
    writer.flush();
    optimised.push_back(0xFF);
    optimised.push_back(0xD9);
    return true;
}

}  // namespace kelvane
