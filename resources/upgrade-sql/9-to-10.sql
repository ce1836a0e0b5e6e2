CREATE TABLE field_order_data (entity_id INTEGER, field_value_id INTEGER, field_context_id INTEGER);
CREATE UNIQUE INDEX field_order_data_entity_id ON field_order_data (entity_id DESC, field_context_id DESC);
