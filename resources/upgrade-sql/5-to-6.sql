CREATE TABLE field_lastmodifiedtime_data (entity_id INT, field_value TIMESTAMP);
CREATE UNIQUE INDEX UN_lastmodifiedtime_entity_index ON field_lastmodifiedtime_data (entity_id DESC);
CREATE INDEX FK_lastmodifiedtime_entity_idx ON field_lastmodifiedtime_data (entity_id DESC);
