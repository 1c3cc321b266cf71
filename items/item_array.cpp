#include "items/item_array.h"

#include <memory>

#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"

ItemArray item_array;

Item::~Item() {
  release_actor();
}

void Item::prepare() {
  if (actor) return;
  ItemInfo* type = item_res.get(item_type);
  if (!type || !type->main_model) return;
  type->add_ref(0);
  const ModelRecord* model = model_res[type->main_model];
  if (!model || !model->model) {
    type->release(0);
    return;
  }
  actor = new Actor();
  actor->definition = model->model;
  actor->init();
  actor->kind = Actor::KIND_ITEM;
  actor->owner = this;
  owns_actor_ = true;
}

void Item::set_visible(bool on) {
  if (actor) actor->set_visible(on);
}

void Item::release_actor() {
  WorldScene::remove_item(scene_links);
  if (!owns_actor_) return;
  owns_actor_ = false;
  delete actor;  // leaves its sector
  actor = nullptr;
  if (ItemInfo* type = item_res.get(item_type)) type->release(0);
}

void ItemArray::deinit() {
  items_.clear();
}

int32_t ItemArray::create(int16_t item_type) {
  auto item = std::make_unique<Item>();
  item->item_type = item_type;
  if (const ItemInfo* type = item_res[item_type]) {
    item->class_code = type->class_code;
    item->type_code = type->type_code;
  }
  const int32_t recno = items_.add(std::move(item));
  items_[recno]->recno = int16_t(recno);
  return recno;
}
