// Block moves of the lossless rotations. For an output block at (bx, by),
// with W and H the whole parts of the component's output axes:
//
//   position along x:  W − 1 − bx when the transform mirrors x and bx < W, else bx
//   position along y:  H − 1 − by when the transform mirrors y and by < H, else by
//   source block:      (px, py), or (py, px) for 90 and 270 degrees
//
// and the block's coefficients are transposed for 90 and 270 degrees, then
// negated at odd columns when mirrored along x and at odd rows when
// mirrored along y. 90 degrees mirrors x, 270 mirrors y, 180 and transverse
// both; transpose, transverse, 90 and 270 transpose.
#include "formats/jpeg_lossless.h"

#include <cstdint>
#include <utility>

namespace kelvane {

namespace {

// Each transform as a transposition followed by mirrors, in the order of
// JXFORM_CODE.
struct t_transform_parts {
    bool transpose, mirror_x, mirror_y;
};

constexpr t_transform_parts transform_parts[] = {
    {false, false, false}, {false, true, false}, {false, false, true}, {true, false, false},
    {true, true, true},    {true, true, false},  {false, true, true},  {true, false, true},
};

bool transposes(JXFORM_CODE transform) { return transform_parts[transform].transpose; }
bool mirrors_x(JXFORM_CODE transform) { return transform_parts[transform].mirror_x; }
bool mirrors_y(JXFORM_CODE transform) { return transform_parts[transform].mirror_y; }

// Where the transform takes a point of a picture centred on the origin.
std::pair<int, int> move_point(JXFORM_CODE transform, std::pair<int, int> point)
{
    auto [x, y] = point;
    if (transposes(transform))
        std::swap(x, y);
    return {mirrors_x(transform) ? -x : x, mirrors_y(transform) ? -y : y};
}

JDIMENSION round_up(JDIMENSION value, int multiple)
{
    const auto step = static_cast<JDIMENSION>(multiple);
    return (value + step - 1) / step * step;
}

j_common_ptr common(j_decompress_ptr source) { return reinterpret_cast<j_common_ptr>(source); }

// out[i] = ±in[from[i]]
struct t_block_turn {
    std::uint8_t from[DCTSIZE2];
    bool negate[DCTSIZE2];
};

t_block_turn make_turn(bool transpose, bool mirror_x, bool mirror_y)
{
    t_block_turn turn{};
    for (int row = 0; row < DCTSIZE; ++row)
        for (int column = 0; column < DCTSIZE; ++column) {
            const int at = row * DCTSIZE + column;
            turn.from[at] = static_cast<std::uint8_t>(transpose ? column * DCTSIZE + row : at);
            turn.negate[at] = (mirror_x && column % 2 == 1) != (mirror_y && row % 2 == 1);
        }
    return turn;
}

void apply(const t_block_turn& turn, const JCOEF* in, JCOEF* out)
{
    for (int at = 0; at < DCTSIZE2; ++at) {
        const JCOEF value = in[turn.from[at]];
        out[at] = turn.negate[at] ? static_cast<JCOEF>(-value) : value;
    }
}

// One component as the output sees it, in blocks.
struct t_output_component {
    JDIMENSION width;
    JDIMENSION height;
    JDIMENSION whole_x;
    JDIMENSION whole_y;
    int h_samp;
    int v_samp;
};

t_output_component output_component(j_decompress_ptr source, int index, bool transposed)
{
    const jpeg_component_info& component = source->comp_info[index];
    const JDIMENSION image_width = transposed ? source->image_height : source->image_width;
    const JDIMENSION image_height = transposed ? source->image_width : source->image_height;
    const int imcu_width = (transposed ? source->max_v_samp_factor : source->max_h_samp_factor) * DCTSIZE;
    const int imcu_height = (transposed ? source->max_h_samp_factor : source->max_v_samp_factor) * DCTSIZE;
    t_output_component out{};
    out.h_samp = transposed ? component.v_samp_factor : component.h_samp_factor;
    out.v_samp = transposed ? component.h_samp_factor : component.v_samp_factor;
    out.width = transposed ? component.height_in_blocks : component.width_in_blocks;
    out.height = transposed ? component.width_in_blocks : component.height_in_blocks;
    out.whole_x = image_width / static_cast<JDIMENSION>(imcu_width) * static_cast<JDIMENSION>(out.h_samp);
    out.whole_y = image_height / static_cast<JDIMENSION>(imcu_height) * static_cast<JDIMENSION>(out.v_samp);
    return out;
}

JDIMENSION position(JDIMENSION at, JDIMENSION whole, bool mirror) { return mirror && at < whole ? whole - 1 - at : at; }

// The first source row (or column) behind a run of `size` output blocks
// from `first`; runs never straddle the whole part, whose size they divide.
JDIMENSION run_start(JDIMENSION first, int size, JDIMENSION whole, bool mirror)
{
    return mirror && first < whole ? whole - first - static_cast<JDIMENSION>(size) : first;
}

void transform_component(j_decompress_ptr source, jvirt_barray_ptr from, jvirt_barray_ptr to,
                         const t_output_component& out, JXFORM_CODE transform)
{
    const bool transposed = transposes(transform);
    const bool mirror_x = mirrors_x(transform);
    const bool mirror_y = mirrors_y(transform);
    const t_block_turn turns[2][2] = {
        {make_turn(transposed, false, false), make_turn(transposed, false, true)},
        {make_turn(transposed, true, false), make_turn(transposed, true, true)},
    };
    auto& memory = *source->mem;
    for (JDIMENSION y0 = 0; y0 < out.height; y0 += static_cast<JDIMENSION>(out.v_samp)) {
        JBLOCKARRAY out_rows =
            memory.access_virt_barray(common(source), to, y0, static_cast<JDIMENSION>(out.v_samp), TRUE);
        // Source rows follow the output rows, or the output columns when transposed.
        JDIMENSION source_start = 0;
        JBLOCKARRAY source_rows = nullptr;
        if (!transposed) {
            source_start = run_start(y0, out.v_samp, out.whole_y, mirror_y);
            source_rows = memory.access_virt_barray(common(source), from, source_start,
                                                    static_cast<JDIMENSION>(out.v_samp), FALSE);
        }
        for (JDIMENSION x0 = 0; x0 < out.width; x0 += static_cast<JDIMENSION>(out.h_samp)) {
            if (transposed) {
                source_start = run_start(x0, out.h_samp, out.whole_x, mirror_x);
                source_rows = memory.access_virt_barray(common(source), from, source_start,
                                                        static_cast<JDIMENSION>(out.h_samp), FALSE);
            }
            for (JDIMENSION by = y0; by < y0 + static_cast<JDIMENSION>(out.v_samp) && by < out.height; ++by)
                for (JDIMENSION bx = x0; bx < x0 + static_cast<JDIMENSION>(out.h_samp) && bx < out.width; ++bx) {
                    const JDIMENSION px = position(bx, out.whole_x, mirror_x);
                    const JDIMENSION py = position(by, out.whole_y, mirror_y);
                    const JDIMENSION source_x = transposed ? py : px;
                    const JDIMENSION source_y = transposed ? px : py;
                    const t_block_turn& turn = turns[mirror_x && bx < out.whole_x][mirror_y && by < out.whole_y];
                    apply(turn, source_rows[source_y - source_start][source_x], out_rows[by - y0][bx]);
                }
        }
    }
}

void transpose_table(JQUANT_TBL& table)
{
    for (int row = 0; row < DCTSIZE; ++row)
        for (int column = row + 1; column < DCTSIZE; ++column)
            std::swap(table.quantval[row * DCTSIZE + column], table.quantval[column * DCTSIZE + row]);
}

}  // namespace

JXFORM_CODE jtransform_combine(JXFORM_CODE first, JXFORM_CODE then)
{
    // A point off both axes and diagonals tells the eight transforms apart.
    const std::pair<int, int> probe{1, 2};
    const auto target = move_point(then, move_point(first, probe));
    for (int code = JXFORM_NONE; code <= JXFORM_ROT_270; ++code)
        if (move_point(static_cast<JXFORM_CODE>(code), probe) == target)
            return static_cast<JXFORM_CODE>(code);
    return JXFORM_NONE;
}

void jtransform_request_workspace(j_decompress_ptr source, jpeg_transform_info* info)
{
    info->workspace_coef_arrays = nullptr;
    if (info->transform == JXFORM_NONE)
        return;
    const bool transposed = transposes(info->transform);
    auto& memory = *source->mem;
    auto* arrays = static_cast<jvirt_barray_ptr*>(memory.alloc_small(
        common(source), JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * static_cast<std::size_t>(source->num_components)));
    for (int index = 0; index < source->num_components; ++index) {
        const t_output_component out = output_component(source, index, transposed);
        // Whole MCUs, as the compressor reads them.
        arrays[index] =
            memory.request_virt_barray(common(source), JPOOL_IMAGE, TRUE, round_up(out.width, out.h_samp),
                                       round_up(out.height, out.v_samp), static_cast<JDIMENSION>(out.v_samp));
    }
    info->workspace_coef_arrays = arrays;
}

jvirt_barray_ptr* jtransform_adjust_parameters(j_decompress_ptr source, j_compress_ptr destination,
                                               jvirt_barray_ptr* source_arrays, jpeg_transform_info* info)
{
    info->edge_in_place = false;
    if (transposes(info->transform)) {
        destination->image_width = source->image_height;
        destination->image_height = source->image_width;
        for (int index = 0; index < destination->num_components; ++index) {
            jpeg_component_info& component = destination->comp_info[index];
            std::swap(component.h_samp_factor, component.v_samp_factor);
        }
        for (JQUANT_TBL* table : destination->quant_tbl_ptrs)
            if (table)
                transpose_table(*table);
    }
    const bool transposed = transposes(info->transform);
    const auto imcu_width =
        static_cast<JDIMENSION>((transposed ? source->max_v_samp_factor : source->max_h_samp_factor) * DCTSIZE);
    const auto imcu_height =
        static_cast<JDIMENSION>((transposed ? source->max_h_samp_factor : source->max_v_samp_factor) * DCTSIZE);
    auto cut = [&](JDIMENSION& size, JDIMENSION imcu, bool mirrored) {
        if (!mirrored || size % imcu == 0)
            return;
        if (info->trim && size >= imcu)
            size = size / imcu * imcu;
        else
            info->edge_in_place = true;
    };
    cut(destination->image_width, imcu_width, mirrors_x(info->transform));
    cut(destination->image_height, imcu_height, mirrors_y(info->transform));
    return info->transform == JXFORM_NONE ? source_arrays : info->workspace_coef_arrays;
}

void jtransform_execute_transformation(j_decompress_ptr source, j_compress_ptr, jvirt_barray_ptr* source_arrays,
                                       jpeg_transform_info* info)
{
    if (info->transform == JXFORM_NONE)
        return;
    const bool transposed = transposes(info->transform);
    for (int index = 0; index < source->num_components; ++index)
        transform_component(source, source_arrays[index], info->workspace_coef_arrays[index],
                            output_component(source, index, transposed), info->transform);
}

}  // namespace kelvane
