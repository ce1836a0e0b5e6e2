DELETE FROM field_private_data WHERE rowid NOT IN (SELECT MIN(rowid) FROM field_private_data GROUP BY entity_id);
CREATE INDEX IDX_private_entity ON field_private_data (entity_id);
CREATE UNIQUE INDEX UN_private_entity_index ON field_private_data (entity_id DESC, field_index DESC);
