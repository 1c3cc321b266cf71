// Software image blitters: 8-bit palette images (opaque, keyed on index 255, mirrored, parts),
// diamonds, compose over a background, native images, 1-bit masks and level images.
// Conventions of media/pixel_format.h: (base, pitch) first, inclusive rectangles, nothing clipped
// unless the routine says so, current pixel format equal to the destination's.
#pragma once

#include <cstdint>

// Palette images, whole.
void blit_image8_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                    const uint16_t* table);
// The table is indexed by an 8-bit pixel value, so it has to cover the indices found in the image,
// up to 256 entries. The 24-bit and 32-bit routines both take uint32_t entries, so the compiler
// rejects a 16-bit table here but cannot catch a mix-up between these two depths.
void blit_image8_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                    const uint32_t* table);
// No width or height is passed, so the size has to come with the image data. A pointer to bare
// pixels cut out of the middle of an image therefore cannot be handed in. To draw a portion, use
// the part routines with the pointer to the whole image.
void blit_image8_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                    const uint32_t* table);
// Mirrored forms take the same arguments as the plain ones, and (x, y) still places the whole
// image. As nothing is clipped, the caller must make sure the full image rectangle lies inside the
// destination: an image 100 wide at x = 600 does not fit a surface 640 wide.
void blit_image8_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                           const uint16_t* table);
void blit_image8_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                           const uint32_t* table);
void blit_image8_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                           const uint32_t* table);
// Palette images, part sx1..sx2 x sy1..sy2 drawn where it lies when the whole image is at (x, y).
void blit_image8_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                         int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
// The part bounds are in image coordinates and both ends are drawn. With x = 50, sx1 = 10 and sx2
// = 19, ten columns are drawn, at destination columns 60 to 69, not starting at 50.
void blit_image8_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                         int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
// This is the way to clip an image against a surface edge: keep x and y as they are and narrow the
// part. For an image 100 wide at x = 600 on a surface 640 wide, pass sx1 = 0 and sx2 = 39. For x =
// -30, pass sx1 = 30, so that the first column drawn is destination column 0.
void blit_image8_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                         int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_image8_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
void blit_image8_part_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_image8_part_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);

// The A8R8G8B8 table of a 256-entry (r, g, b) palette, full alpha; with `transparent`, entry 255
// gets alpha 0.
void build_argb_table(const uint8_t* palette, uint32_t* table, int transparent);

// Keyed palette images: index 255 leaves the destination.
void blit_sprite_keyed_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                          const uint16_t* table);
// Since pixels of index 255 leave the destination as it was, table entry 255 has no effect on the
// result here. In the opaque routines above the same index is an ordinary colour, so an image that
// uses 255 as its key needs the keyed family.
void blit_sprite_keyed_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                          const uint32_t* table);
// The result depends on what the destination already holds, so whatever should show through the
// gaps must be drawn first, and overlapping sprites must be drawn from back to front.
void blit_sprite_keyed_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                          const uint32_t* table);
void blit_sprite_keyed_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                 const uint16_t* table);
void blit_sprite_keyed_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                 const uint32_t* table);
void blit_sprite_keyed_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                 const uint32_t* table);
void blit_sprite_keyed_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                               int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
// The part rule is the same as for the opaque images: (x, y) is where the whole image would stand,
// so a sprite can be split into several parts with the same x and y and the pieces join up.
// Neighbouring parts must not share a column, as the bounds are inclusive: use 0 to 9, then 10 to
// 19.
void blit_sprite_keyed_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                               int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_sprite_keyed_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                               int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_sprite_keyed_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y,
                                      const uint8_t* image, int32_t sx1, int32_t sy1, int32_t sx2,
                                      int32_t sy2, const uint16_t* table);
void blit_sprite_keyed_part_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y,
                                      const uint8_t* image, int32_t sx1, int32_t sy1, int32_t sx2,
                                      int32_t sy2, const uint32_t* table);
void blit_sprite_keyed_part_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y,
                                      const uint8_t* image, int32_t sx1, int32_t sy1, int32_t sx2,
                                      int32_t sy2, const uint32_t* table);

// Compose: index 255 copies the background pixel at the same position.
void compose_sprite_16(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint16_t* table);
// In contrast to the keyed blits, index 255 writes a pixel too, so the earlier contents of the
// destination under the image do not show through. The background has its own pitch because the
// two surfaces may have lines of different length, but x and y apply to both, so the background
// must also cover the image rectangle.
void compose_sprite_24(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint32_t* table);
// Background pixels are copied as they are, with no table in between, so the background must have
// the same pixel format as the destination.
void compose_sprite_32(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint32_t* table);

// Diamonds (isometric tiles); the unclipped ones need even sizes of at least 2.
void blit_diamond_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint16_t* table);
// Even sizes matter for the whole-tile forms: a tile 64 by 32 meets the rule, while one 63 by 31
// does not and should not be passed to them.
void blit_diamond_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint32_t* table);
void blit_diamond_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint32_t* table);
void blit_diamond_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint16_t* table);
// The four extra bounds are an inclusive rectangle, as elsewhere in this header, so cx1 equal to
// cx2 still leaves one column.
void blit_diamond_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint32_t* table);
void blit_diamond_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint32_t* table);

// Native images (pixels already in the destination's format).
void put_image_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image);
// There is no table argument because no colour conversion takes place. An image prepared for one
// 16-bit layout, such as 5-6-5, shows wrong colours on a 5-5-5 surface, so native images must be
// prepared again when the pixel format changes.
void put_image_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image);
void put_image_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image);
void put_image_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2);
void put_image_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2);
void put_image_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2);
// The keyed native forms are declared for 16-bit pixels only, and the key is not an argument, so a
// caller cannot choose a different key for a single call.
void put_image_keyed_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image);
void put_image_keyed_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2);

// 1-bit masks: set bits are drawn in the pixel value.
void blit_mask_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value);
// The value is passed as 32 bits at each depth but must already be a pixel of the destination's
// format. A 24-bit pixel has three bytes, so the top byte of the value has no place in it.
void blit_mask_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value);
void blit_mask_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value);

// Level images: u16 pixels (index, level byte) blended through a level table of rows of 256.
void blit_alpha_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                   const uint16_t* levels);
// Each image pixel takes two bytes although the image is passed as a byte pointer, so a palette
// image given here by mistake compiles and is misread. A row of the level table is 256 entries of
// uint16_t, which is 512 bytes.
void blit_alpha_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                          const uint16_t* levels);
void blit_alpha_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                        int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels);
void blit_alpha_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                               int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels);
void blit_alpha2_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                    const uint16_t* levels);
// The alpha2 routines have the same parameter lists as the alpha ones, so the compiler does not
// notice when one family is called in place of the other.
void blit_alpha2_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                           const uint16_t* levels);
void blit_alpha2_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                         int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels);
void blit_alpha2_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels);
