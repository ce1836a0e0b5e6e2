CREATE TABLE field_settings_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL, "key" TEXT NOT NULL, value TEXT NOT NULL);
CREATE INDEX FK_setting_entity_id ON field_settings_data (entity_id);
CREATE INDEX IDX_settings_key ON field_settings_data ("key");
CREATE UNIQUE INDEX UN_setting_key ON field_settings_data (entity_id, "key");
