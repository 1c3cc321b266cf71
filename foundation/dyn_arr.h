// Growable array of fixed-size raw records with 1-based record numbers and a cursor.
// Records are bytes: the array copies them and never constructs or destroys them.
#pragma once

#include <cstdint>

class File;

class DynArr {
 public:
  // Key codes of DynArr::key_equal / find_key.
  static constexpr char KEY_TEXT = 'C';      // the field holds the characters of a text
  static constexpr char KEY_TEXT_PTR = 'P';  // the field holds a pointer to a text
  static constexpr char KEY_CHAR = 'c';
  static constexpr char KEY_DOUBLE = 'd';
  static constexpr char KEY_INT = 'i';

  // Key types of DynArr::set_key / insert_by_key.
  enum KeyType : uint8_t { KEY_NONE = 0, KEY_I32 = 1, KEY_I16 = 2, KEY_I8 = 3, KEY_STR_PTR = 4, KEY_STR = 5 };

  // Size of the header in its file form.
  static constexpr int HEADER_FILE_SIZE = 29;

  using Compare = int (*)(const void* a, const void* b);

  void init(int record_size, int growth, int initial_capacity = 0);
  void free();
  void set_capacity(int n);
  void clear(bool shrink = false);

  void add(const void* record);
  void add_unique(const void* record);
  void insert(const void* record);
  void insert_at(int n, const void* record);
  void del(int n = -1);
  void set(const void* record, int n = -1);
  void add_zeroed(int n);

  void* get(int n) const;
  void* get_ptr(int n) const;
  void* operator[](int n) const { return get(n); }

  int count() const { return count_; }
  int recno() const { return cursor_; }
  void* current() const { return get(cursor_); }
  bool is_empty() const { return count_ < 1; }
  int capacity() const { return capacity_; }
  int growth() const { return growth_; }
  int record_size() const { return record_size_; }
  void* data() const { return data_; }

  void go(int n);
  void go_first() { cursor_ = count_ > 0 ? 1 : 0; }
  void go_last() { cursor_ = count_; }
  int next();
  bool at_end() const { return cursor_ >= count_; }

  int find(const void* record);
  void get_current(void* out) const;
  int find_key(const void* key, int field_offset, char type, bool keep_cursor = false);
  bool key_equal(const void* key, int field_offset, char type) const;

  void sort(Compare compare);
  int insert_sorted(const void* record, Compare compare);
  void set_key(int offset, uint8_t type);
  int insert_by_key(const void* record);

  // offsets = {n, offset 1, ..., offset n} of pointer fields taken from mem.
  void clear_free(const int* offsets);
  static void free_fields(void* record, const int* offsets);

  int save(File* file) const;
  int load(File* file);

 protected:
  uint8_t* record_at(int n) const { return data_ + static_cast<int64_t>(n - 1) * record_size_; }
  void write_record(int n, const void* record);
  void grow_for(int new_count);

  int32_t capacity_ = 0;
  int32_t growth_ = 0;
  int32_t cursor_ = 0;
  int32_t count_ = 0;
  int32_t record_size_ = 0;
  int32_t key_offset_ = -1;
  uint8_t key_type_ = KEY_NONE;
  uint8_t* data_ = nullptr;
};
